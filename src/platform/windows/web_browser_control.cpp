// The WebBrowser control (Shell.Explorer, ieframe.dll) hosted in place through OLE: the host
// gives it a client site and an in-place site on its window, activates it there and drives it
// through IWebBrowser2.
#include <windows.h>

#include <exdisp.h>
#include <ole2.h>

#include <cstdio>
#include <string>

#include "platform/web_browser_control.h"
#include "platform/windows/wide_text.h"

namespace kuvra {
namespace {

// The host window's client area in its own device pixels. The toolkit's sizes are logical
// pixels, smaller than these at any scaling above 100 %.
RECT hostArea(HWND host)
{
    RECT area{0, 0, 0, 0};
    GetClientRect(host, &area);
    return area;
}

std::string describe(const char* step, HRESULT result)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s failed (HRESULT 0x%08lX)", step,
                  static_cast<unsigned long>(result));
    return text;
}

// The container side of the control: one object for the client site, the in-place site and the
// frame, which the control asks for while it activates. It lives as long as the control holds it.
// COM interfaces have no virtual destructor by design: an object ends through Release().
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
class Site final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
public:
    explicit Site(HWND window) : window_(window) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IOleClientSite))
            *object = static_cast<IOleClientSite*>(this);
        else if (IsEqualIID(id, IID_IOleWindow) || IsEqualIID(id, IID_IOleInPlaceSite))
            *object = static_cast<IOleInPlaceSite*>(this);
        else if (IsEqualIID(id, IID_IOleInPlaceUIWindow) || IsEqualIID(id, IID_IOleInPlaceFrame))
            *object = static_cast<IOleInPlaceFrame*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const long left = --references_;
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // IOleClientSite: nothing is saved, there is no container document.
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override
    {
        *moniker = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override
    {
        *container = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (shared by the in-place site and the frame)
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        *window = window_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite: the control fills the host window.
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame,
                                               IOleInPlaceUIWindow** document, LPRECT position,
                                               LPRECT clip, LPOLEINPLACEFRAMEINFO info) override
    {
        *frame = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
        *document = nullptr;
        GetClientRect(window_, position);
        GetClientRect(window_, clip);
        info->fMDIApp = FALSE;
        info->hwndFrame = window_;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow and IOleInPlaceFrame: no menus, no toolbars, no accelerators.
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override
    {
        return INPLACE_E_NOTOOLSPACE;
    }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
    HWND window_;
    long references_ = 1;
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

class WindowsWebBrowserControl final : public WebBrowserControl {
public:
    WindowsWebBrowserControl(HWND window, Site* site, IOleObject* object, IWebBrowser2* browser)
        : window_(window), site_(site), object_(object), browser_(browser)
    {
    }

    ~WindowsWebBrowserControl() override
    {
        browser_->Stop();
        browser_->Release();
        IOleInPlaceObject* inPlace = nullptr;
        if (SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject,
                                              reinterpret_cast<void**>(&inPlace)))) {
            inPlace->InPlaceDeactivate();
            inPlace->Release();
        }
        object_->Close(OLECLOSE_NOSAVE);
        object_->SetClientSite(nullptr);
        object_->Release();
        site_->Release();
        // The engine's libraries go with their last object, not at the program's end: the
        // apartment outlives the control (Qt holds OLE on this thread too).
        CoFreeUnusedLibrariesEx(0, 0);
        OleUninitialize();
    }

    void navigate(const std::string& url) override
    {
        const std::wstring wide = wideFromUtf8(url);
        SetWindowTextW(window_, wide.c_str());
        VARIANT address;
        VariantInit(&address);
        address.vt = VT_BSTR;
        address.bstrVal = SysAllocString(wide.c_str());
        // A page rewritten on disk is read again, not taken from the cache.
        VARIANT flags;
        VariantInit(&flags);
        flags.vt = VT_I4;
        flags.lVal = navNoHistory | navNoReadFromCache | navNoWriteToCache;
        VARIANT none;
        VariantInit(&none);
        browser_->Navigate2(&address, &flags, &none, &none, &none);
        VariantClear(&address);
    }

    void fitToHost() override
    {
        IOleInPlaceObject* inPlace = nullptr;
        if (FAILED(
                object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))))
            return;
        const RECT area = hostArea(window_);
        inPlace->SetObjectRects(&area, &area);
        inPlace->Release();
    }

private:
    HWND window_;
    Site* site_;
    IOleObject* object_;
    IWebBrowser2* browser_;
};

}  // namespace

WebBrowserControlCreation createWebBrowserControl(std::uintptr_t hostWindow)
{
    const HWND window = reinterpret_cast<HWND>(hostWindow);
    // OLE in this thread: the control is apartment-threaded. A second call is counted and
    // balanced by the control's end.
    HRESULT result = OleInitialize(nullptr);
    if (FAILED(result))
        return {nullptr, describe("OleInitialize", result)};

    IOleObject* object = nullptr;
    result = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                              reinterpret_cast<void**>(&object));
    if (FAILED(result)) {
        OleUninitialize();
        return {nullptr, describe("creating the system's web browser control", result)};
    }
    Site* site = new Site(window);
    object->SetClientSite(site);
    OleSetContainedObject(object, TRUE);
    RECT area = hostArea(window);
    result = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, window, &area);
    IWebBrowser2* browser = nullptr;
    if (SUCCEEDED(result))
        result = object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser));
    if (FAILED(result)) {
        object->Close(OLECLOSE_NOSAVE);
        object->SetClientSite(nullptr);
        object->Release();
        site->Release();
        OleUninitialize();
        return {nullptr, describe("placing the system's web browser control", result)};
    }
    // Script errors and the like stay inside the pane: no dialogs.
    browser->put_Silent(VARIANT_TRUE);
    return {std::make_unique<WindowsWebBrowserControl>(window, site, object, browser), {}};
}

}  // namespace kuvra
