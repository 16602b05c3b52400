// Watches a rectangle of the X screen as a person sees it and tells what it showed when.
//
// frame_watch grab X Y W H OUT.ppm
//   Writes what the rectangle shows now: the reference picture of a later watch.
// frame_watch box RRGGBB X Y W H
//   Prints "X Y W H" of the smallest rectangle inside the one given that holds every pixel of
//   that colour.
// frame_watch watch X Y W H REFERENCE.ppm WATCH_MS SETTLE_MS [SERIES_DIR]
//   REFERENCE "-": the picture that stays unchanged for SETTLE_MS is the reference (for a
//   window whose place is known only once it is shown).
//   Prints "ready", reads the moment zero (epoch ms) from standard input, then grabs the
//   rectangle as fast as the server answers and keeps every frame that differs from the one
//   before, until the reference picture has been shown for SETTLE_MS or WATCH_MS have passed.
//   Every kept frame is classed:
//     final  the pixels of the reference picture
//     blank  one colour only (nothing drawn yet)
//     other  anything else: a part of the page, the top of the chart, rows without their cells
//   Printed, times in ms after zero:
//     frame <ms> <class> <pixels that differ from the reference>
//     done <ms>         the first frame from which on only the reference was shown (-1: never)
//     other_frames <n>  frames of the class other shown after zero and before done
//     blank_frames <n>
//   With SERIES_DIR, the frame on screen at every 50 ms from zero to the end of the watch is
//   written there as series-<ms>.ppm.
//
// With FRAME_WATCH_WINDOW=ID in the environment the rectangle is one of that window's own pixels
// (X Y relative to it), read even where the screen cannot be (XWayland); while the window is
// not on the screen, a frame is all black. FRAME_WATCH_TITLE=TITLE instead: the window of that
// title, once there is one (for a watch from a program's start). With FRAME_WATCH_EVERY_MS=N a
// watch reads every N ms instead of as fast as the server answers.
//
// Built by the measurement scripts: g++ -O2 -std=c++20 frame_watch.cpp -lX11
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::system_clock;

double nowMs()
{
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

struct Frame {
    double at = 0;  // epoch ms at which the grab began
    std::vector<std::uint32_t> pixels;
};

// The window whose pixels are read (FRAME_WATCH_WINDOW), or none for the screen.
::Window watchedWindow()
{
    const char* id = std::getenv("FRAME_WATCH_WINDOW");
    return id != nullptr && *id != 0 ? static_cast<::Window>(std::strtoul(id, nullptr, 0)) : 0;
}

// A window that is not mapped cannot be read: that is a frame with nothing on it, not an end.
int ignoreErrors(Display* /*display*/, XErrorEvent* /*error*/)
{
    return 0;
}

// When the watched window could first be read (epoch ms), 0 before.
double firstReadAt = 0;

// The window titled `title` under `parent`, searched two levels down (a window manager puts
// each window into a frame of its own); 0 for none.
::Window findTitled(Display* display, ::Window parent, const char* title, int depth)
{
    ::Window root = 0, up = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0)
        return 0;
    ::Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (std::strcmp(name, title) == 0)
                found = children[i];
            XFree(name);
        }
        if (found == 0 && depth > 0)
            found = findTitled(display, children[i], title, depth - 1);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

bool grab(Display* display, int x, int y, int w, int h, std::vector<std::uint32_t>& out)
{
    static ::Window window = watchedWindow();
    static const char* title = std::getenv("FRAME_WATCH_TITLE");
    if (window == 0 && title != nullptr && *title != 0) {
        XSetErrorHandler(ignoreErrors);
        window = findTitled(display, DefaultRootWindow(display), title, 2);
        if (window == 0) {
            out.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
            return true;
        }
    }
    if (window != 0)
        XSetErrorHandler(ignoreErrors);
    XImage* image =
        XGetImage(display, window != 0 ? window : DefaultRootWindow(display), x, y,
                  static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr && window != 0) {
        out.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        return true;
    }
    if (image == nullptr)
        return false;
    if (firstReadAt == 0)
        firstReadAt = nowMs();
    out.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (image->bits_per_pixel == 32) {
        for (int row = 0; row < h; ++row)
            std::memcpy(&out[static_cast<std::size_t>(row * w)],
                        image->data + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line,
                        static_cast<std::size_t>(w) * 4);
        for (std::uint32_t& p : out)
            p &= 0xFFFFFFu;
    } else {
        for (int row = 0; row < h; ++row) {
            for (int col = 0; col < w; ++col)
                out[static_cast<std::size_t>(row * w + col)] =
                    static_cast<std::uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFFu;
        }
    }
    XDestroyImage(image);
    return true;
}

void writePpm(const std::string& path, const std::vector<std::uint32_t>& pixels, int w, int h)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    std::fprintf(file, "P6\n%d %d\n255\n", w, h);
    std::vector<unsigned char> rgb;
    rgb.reserve(pixels.size() * 3);
    for (const std::uint32_t p : pixels) {
        rgb.push_back(static_cast<unsigned char>(p >> 16));
        rgb.push_back(static_cast<unsigned char>(p >> 8));
        rgb.push_back(static_cast<unsigned char>(p));
    }
    std::fwrite(rgb.data(), 1, rgb.size(), file);
    std::fclose(file);
}

bool readPpm(const std::string& path, std::vector<std::uint32_t>& pixels, int w, int h)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    int fw = 0, fh = 0, depth = 0;
    const bool header = std::fscanf(file, "P6 %d %d %d", &fw, &fh, &depth) == 3 && fw == w &&
                        fh == h && depth == 255 && std::fgetc(file) != EOF;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    const bool body = header && std::fread(rgb.data(), 1, rgb.size(), file) == rgb.size();
    std::fclose(file);
    if (!body)
        return false;
    pixels.resize(rgb.size() / 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] =
            static_cast<std::uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
    return true;
}

int findBox(char* argv[])
{
    const auto colour = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 16));
    const int x = std::atoi(argv[3]);
    const int y = std::atoi(argv[4]);
    const int w = std::atoi(argv[5]);
    const int h = std::atoi(argv[6]);
    Display* display = XOpenDisplay(nullptr);
    std::vector<std::uint32_t> pixels;
    if (display == nullptr || !grab(display, x, y, w, h, pixels))
        return 1;
    int left = w, top = h, right = -1, bottom = -1;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            if (pixels[static_cast<std::size_t>(row * w + col)] != colour)
                continue;
            left = std::min(left, col);
            right = std::max(right, col);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
    }
    XCloseDisplay(display);
    if (right < 0)
        return 1;
    std::printf("%d %d %d %d\n", x + left, y + top, right - left + 1, bottom - top + 1);
    return 0;
}

int grabOnce(char* argv[])
{
    const int w = std::atoi(argv[4]);
    const int h = std::atoi(argv[5]);
    Display* display = XOpenDisplay(nullptr);
    std::vector<std::uint32_t> pixels;
    if (display == nullptr || !grab(display, std::atoi(argv[2]), std::atoi(argv[3]), w, h, pixels))
        return 1;
    XCloseDisplay(display);
    writePpm(argv[6], pixels, w, h);
    return 0;
}

int watch(int argc, char* argv[])
{
    const int x = std::atoi(argv[2]);
    const int y = std::atoi(argv[3]);
    const int w = std::atoi(argv[4]);
    const int h = std::atoi(argv[5]);
    std::vector<std::uint32_t> reference;
    const bool lastIsReference = std::string(argv[6]) == "-";
    if (!lastIsReference && !readPpm(argv[6], reference, w, h)) {
        std::fprintf(stderr, "frame_watch: no reference picture of that size in %s\n", argv[6]);
        return 1;
    }
    const double watchMs = std::atof(argv[7]);
    const double settleMs = std::atof(argv[8]);
    const std::string series = argc > 9 ? argv[9] : "";
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "frame_watch: no X display\n");
        return 1;
    }

    std::vector<Frame> frames;
    Frame first;
    first.at = nowMs();
    if (!grab(display, x, y, w, h, first.pixels)) {
        std::fprintf(stderr, "frame_watch: the rectangle cannot be read\n");
        return 1;
    }
    frames.push_back(std::move(first));
    std::printf("ready %.0f\n", nowMs());
    std::fflush(stdout);
    double zero = 0;
    if (!(std::cin >> zero))
        return 1;

    const double end = zero + watchMs;
    firstReadAt = 0;
    const char* every = std::getenv("FRAME_WATCH_EVERY_MS");
    const double everyMs = every != nullptr ? std::atof(every) : 0;
    double nextAt = nowMs();
    std::vector<std::uint32_t> pixels;
    double finalSince = frames.back().pixels == reference ? frames.back().at : -1;
    if (lastIsReference)
        finalSince = zero;
    while (true) {
        const double at = nowMs();
        if (at > end || (finalSince >= 0 && at - finalSince > settleMs))
            break;
        if (!grab(display, x, y, w, h, pixels))
            break;
        if (pixels != frames.back().pixels) {
            frames.push_back(Frame{at, pixels});
            finalSince = lastIsReference || pixels == reference ? at : -1;
        }
        if (everyMs > 0) {
            nextAt += everyMs;
            const double wait = nextAt - nowMs();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    const double watchedUntil = nowMs() - zero;
    XCloseDisplay(display);
    if (lastIsReference)
        reference = frames.back().pixels;

    double done = finalSince >= 0 ? std::max(0.0, finalSince - zero) : -1;
    int other = 0;
    int blank = 0;
    for (const Frame& frame : frames) {
        std::size_t differ = 0;
        bool oneColour = true;
        for (std::size_t p = 0; p < frame.pixels.size(); ++p) {
            differ += frame.pixels[p] != reference[p];
            oneColour = oneColour && frame.pixels[p] == frame.pixels[0];
        }
        const char* kind = differ == 0 ? "final" : oneColour ? "blank" : "other";
        std::printf("frame %.0f %s %zu\n", frame.at - zero, kind, differ);
        const bool counted =
            differ != 0 && frame.at >= zero && (done < 0 || frame.at - zero < done);
        other += counted && kind[0] == 'o';
        blank += counted && kind[0] == 'b';
    }
    std::printf("done %.0f\nother_frames %d\nblank_frames %d\n", done, other, blank);
    if (watchedWindow() != 0 || std::getenv("FRAME_WATCH_TITLE") != nullptr)
        std::printf("readable %.0f\n", firstReadAt > 0 ? firstReadAt - zero : -1);

    if (!series.empty()) {
        const double last = watchedUntil;
        std::size_t shown = 0;
        for (double t = 0; t <= last; t += 50) {
            while (shown + 1 < frames.size() && frames[shown + 1].at - zero <= t)
                ++shown;
            char name[64];
            std::snprintf(name, sizeof name, "/series-%05.0f.ppm", t);
            writePpm(series + name, frames[shown].pixels, w, h);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "box" && argc == 7)
        return findBox(argv);
    if (mode == "grab" && argc == 7)
        return grabOnce(argv);
    if (mode == "watch" && argc >= 9)
        return watch(argc, argv);
    std::fprintf(stderr, "usage: frame_watch grab|box|watch ... (see the source)\n");
    return 2;
}
