#include "panes/host/chart_scheme.h"

#include <QBuffer>
#include <QFileInfo>
#include <QIODevice>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "chart/log_loading.h"
#include "chart/slot_map.h"
#include "panes/host/chart_canvas.h"
#include "panes/host/pane_rules.h"
#include "panes/protocol/pane_address.h"
#include "platform/served_file.h"

namespace kuvra {
namespace {

const QByteArray kChartScheme = QByteArrayLiteral("kuvra-chart");

// A full chart page is about 1.4 MB, its swap file about 400 KB and a picture a few dozen
// bytes; anything far larger is not the program's file and would only fill the helper's memory.
constexpr std::uint64_t kMaxPageBytes = 16 * 1024 * 1024;
constexpr std::uint64_t kMaxSlotsBytes = 16 * 1024 * 1024;
constexpr std::uint64_t kMaxPictureBytes = 1024 * 1024;

// Hands a served file to the engine as it asks for it, front to back and never more than its
// size when opened. Random access in name only, so that the engine sees its size and end.
class ServedFileDevice final : public QIODevice {
public:
    ServedFileDevice(std::unique_ptr<ServedFile> file, QObject* parent)
        : QIODevice(parent), file_(std::move(file)), size_(static_cast<qint64>(file_->size()))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return size_; }
    bool seek(qint64 pos) override { return pos == offset_ && QIODevice::seek(pos); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 wanted = std::min(size_ - offset_, maxSize);
        if (wanted <= 0)
            return 0;
        const std::ptrdiff_t got = file_->read(data, static_cast<std::size_t>(wanted));
        if (got <= 0) {
            size_ = offset_;  // it shrank, or failed: it ends here
            return got < 0 ? -1 : 0;
        }
        offset_ += got;
        return got;
    }
    qint64 writeData(const char* /*data*/, qint64 /*size*/) override { return -1; }

private:
    std::unique_ptr<ServedFile> file_;
    qint64 size_;
    qint64 offset_ = 0;
};

// A served file as the chart's loading reads one, up to its size when opened.
class ServedInput final : public InputFile {
public:
    ServedInput(ServedFile& file, std::string path)
        : file_(file), left_(file.size()), path_(std::move(path))
    {
    }
    std::size_t read(char* buffer, std::size_t size) override
    {
        const std::ptrdiff_t got =
            file_.read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(size, left_)));
        if (got < 0)
            throw FileError(FileError::Kind::Other, "cannot read", path_, "read failed");
        left_ -= static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
    }

private:
    ServedFile& file_;
    std::uint64_t left_;
    std::string path_;
};

// The canvas page of the 91 days ending with `day`, from the swap file beside `pagePath`;
// nothing when that file is not there or cannot be read whole.
std::optional<QByteArray> canvasPage(const QString& pagePath, const LocalDateTime& day)
{
    const std::string slotsPath =
        (QFileInfo(pagePath).absolutePath() + QLatin1Char('/') + QLatin1String(kChartSlotsFileName))
            .toUtf8()
            .toStdString();
    const ServedFileOpening opening = openServedFile(slotsPath, kMaxSlotsBytes);
    if (!opening.file)
        return std::nullopt;
    SlotMap slots(day);
    try {
        ServedInput input(*opening.file, slotsPath);
        loadSlotMap(input, slots);
    } catch (const FileError&) {
        return std::nullopt;
    }
    return QByteArray::fromStdString(
        chartCanvasPage(slots, day, chartCanvasScript().toStdString()));
}

// The whole of `file` (the page is rewritten as a whole before it is loaded).
std::optional<QByteArray> readWhole(ServedFile& file)
{
    QByteArray bytes(static_cast<qsizetype>(file.size()), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const std::ptrdiff_t got =
            file.read(bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

QUrl chartOriginUrl()
{
    return QUrl(QString::fromLatin1(kChartScheme + ':'));
}

// The page is loaded by the helper itself (no initiator), its pictures by the page (whose
// origin is the bare scheme); a request from any other origin is not the chart's.
bool fromChartPage(const QWebEngineUrlRequestJob& job, const ChartFile& file)
{
    const QUrl initiator = job.initiator();
    const bool chartOrigin = initiator == chartOriginUrl();
    return file.kind == ChartFile::Kind::Page ? initiator.isEmpty() || chartOrigin : chartOrigin;
}

}  // namespace

QString chartScheme()
{
    return QString::fromLatin1(kChartScheme);
}

QUrl chartSchemeUrl(const QUrl& fileUrl)
{
    QUrl url = fileUrl;
    url.setScheme(chartScheme());
    return url;
}

void registerChartScheme()
{
    QWebEngineUrlScheme scheme(kChartScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Like file: web pages may not load from it; the chart's page may load its own pictures.
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl ChartSchemeHandler::show(const PaneAddress& address, int generation)
{
    const QUrl url = paneUrl(address, generation);
    pagePath_ = QFileInfo(url.toLocalFile()).absoluteFilePath();
    day_ = dayOfDateKey(address.chartDay);
    return chartSchemeUrl(url);
}

void ChartSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const auto file = chartFileFor(job->requestUrl(), pagePath_);
    if (!file || job->requestMethod() != "GET" || !fromChartPage(*job, *file)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const bool page = file->kind == ChartFile::Kind::Page;
    ServedFileOpening opening =
        openServedFile(file->path.toUtf8().toStdString(), page ? kMaxPageBytes : kMaxPictureBytes);
    if (!opening.file) {
        job->fail(opening.refusal == ServedFileRefusal::Missing
                      ? QWebEngineUrlRequestJob::UrlNotFound
                      : QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (!page) {
        job->reply(QByteArrayLiteral("image/gif"),
                   new ServedFileDevice(std::move(opening.file), job));
        return;
    }
    std::optional<QByteArray> text = day_ ? canvasPage(file->path, *day_) : std::nullopt;
    if (!text)
        text = readWhole(*opening.file);
    if (!text) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    auto* body = new QBuffer(job);
    body->setData(*text);
    job->reply(QByteArrayLiteral("text/html"), body);
}

}  // namespace kuvra
