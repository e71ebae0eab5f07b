// The PDF output: JPEG page files assembled by libharu.
//
// libharu keeps the data of every image in memory until the whole document is saved, which
// would make a long document's memory grow with its pages. So each page's JPEG is written to
// its page file, handed to libharu once so that it reads the image's header, and its data
// dropped again; while the document is saved, a hook on the image's dictionary loads the page
// file back just before the image is written and drops it right after. One page's JPEG is in
// memory at a time.

#include "platform/printer/output.h"

#include "platform/os/os.h"
#include "runtime/result.h"

#include <hpdf.h>
#include <hpdf_objects.h>
#include <hpdf_streams.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace printer::detail {

QByteArray encodeJpeg(const QImage& page) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    if (!writer.write(page)) return {};
    return bytes;
}

namespace {

namespace fs = std::filesystem;

constexpr double kPortraitWidth = 595, kPortraitHeight = 842;

void ignoreError(HPDF_STATUS, HPDF_STATUS, void*) {}  // every call's status is checked where made

// Page files are named "morvanta-<process>-<job>-<page>.jpg".
constexpr std::string_view kPageFileHead = "morvanta-", kPageFileTail = ".jpg";

// The process whose page file a name is, for this program's own page-file names only.
std::optional<os::ProcessId> pageFileProcess(std::string_view name) {
    if (!name.starts_with(kPageFileHead) || !name.ends_with(kPageFileTail)) return std::nullopt;
    name = name.substr(kPageFileHead.size(), name.size() - kPageFileHead.size() - kPageFileTail.size());
    std::vector<std::string_view> numbers;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(name.find('-', start), name.size());
        numbers.push_back(name.substr(start, end - start));
        if (end == name.size()) break;
        start = end + 1;
    }
    if (numbers.size() != 3) return std::nullopt;
    for (std::string_view n : numbers)
        if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
    return std::stoll(std::string(numbers[0]));
}

// Page files that a crash or a kill of their process left behind.
void removeLeftPageFiles(const std::string& folder) {
    for (const std::string& name : os::listFiles(folder, "morvanta-*.jpg"))
        if (const auto process = pageFileProcess(name); process && !os::processExists(*process))
            os::deleteFile(os::joinPath(folder, name));
}

class PdfOutput;
PdfOutput* saving = nullptr;  // the output whose document is being saved (one thread)

class PdfOutput final : public PageOutput {
public:
    PdfOutput(std::string file, std::string pageFolder, const std::string& documentName)
        : file_(std::move(file)), folder_(std::move(pageFolder)) {
        static int jobs = 0;
        removeLeftPageFiles(folder_);
        prefix_ = std::string(kPageFileHead) + std::to_string(QCoreApplication::applicationPid()) + "-" +
                  std::to_string(++jobs) + "-";
        doc_ = HPDF_New(ignoreError, nullptr);
        if (doc_ && !documentName.empty()) HPDF_SetInfoAttr(doc_, HPDF_INFO_TITLE, documentName.c_str());
    }

    ~PdfOutput() override {
        if (doc_) HPDF_Free(doc_);
        for (const auto& [image, path] : pages_) os::deleteFile(path);
    }

    QPaintDevice* startPage(const Metrics& m) override {
        const QSize size(m.printableWidth, m.printableHeight);
        if (page_.size() != size) page_ = QImage(size, QImage::Format_RGB32);
        if (page_.isNull()) return nullptr;
        page_.fill(Qt::white);
        return &page_;
    }

    bool endPage() override {
        const QImage& page = page_;
        if (!doc_ || failed_ || page.isNull()) return false;
        failed_ = true;
        const QByteArray jpeg = encodeJpeg(page);
        if (jpeg.isEmpty()) return false;
        const std::string_view bytes(jpeg.constData(), static_cast<std::size_t>(jpeg.size()));
        std::string path;
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
            std::string candidate =
                (fs::path(folder_) / (prefix_ + std::to_string(++files_) + std::string(kPageFileTail))).string();
            // Never into a file someone put there, and for nobody else to read.
            if (os::writeNewFile(candidate, bytes).ok()) path = std::move(candidate);
        }
        if (path.empty()) return false;
        HPDF_Image image = HPDF_LoadJpegImageFromMem(doc_, reinterpret_cast<const HPDF_BYTE*>(jpeg.constData()),
                                                     static_cast<HPDF_UINT>(jpeg.size()));
        if (!image) {
            os::deleteFile(path);
            return false;
        }
        pages_.emplace(image, path);
        if (!image->before_write_fn && !image->after_write_fn && image->stream) {
            HPDF_MemStream_FreeData(image->stream);
            image->before_write_fn = loadPageFile;
            image->after_write_fn = dropPageData;
        }
        const bool wide = page.width() > page.height();
        const double w = wide ? kPortraitHeight : kPortraitWidth, h = wide ? kPortraitWidth : kPortraitHeight;
        HPDF_Page p = HPDF_AddPage(doc_);
        if (!p || HPDF_Page_SetWidth(p, static_cast<HPDF_REAL>(w)) != HPDF_OK ||
            HPDF_Page_SetHeight(p, static_cast<HPDF_REAL>(h)) != HPDF_OK ||
            HPDF_Page_DrawImage(p, image, 0, 0, static_cast<HPDF_REAL>(w), static_cast<HPDF_REAL>(h)) != HPDF_OK)
            return false;
        failed_ = false;
        return true;
    }

    bool finish() override {
        if (!doc_ || failed_ || pages_.empty()) return false;
        const auto save = [this](const std::string& temporary) -> rt::Status {
            saving = this;
            saveFailed_ = false;
            const bool saved = HPDF_SaveToFile(doc_, temporary.c_str()) == HPDF_OK && !saveFailed_;
            saving = nullptr;
            if (saved) return {};
            return rt::fail("the PDF cannot be written: " + temporary);
        };
        return os::writeReplacing(file_, save).ok();
    }

private:
    // Before the image's dictionary is written: its data from the page file.
    static HPDF_STATUS loadPageFile(HPDF_Dict dict) {
        if (!saving) return HPDF_OK;
        auto it = saving->pages_.find(reinterpret_cast<HPDF_Image>(dict));
        std::FILE* f = it == saving->pages_.end() ? nullptr : std::fopen(it->second.c_str(), "rb");
        if (!f) {
            saving->saveFailed_ = true;
            return HPDF_OK;
        }
        std::vector<HPDF_BYTE> buf(64 * 1024);
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
            if (HPDF_Stream_Write(dict->stream, buf.data(), static_cast<HPDF_UINT>(n)) != HPDF_OK) {
                saving->saveFailed_ = true;
                break;
            }
        if (std::ferror(f)) saving->saveFailed_ = true;
        std::fclose(f);
        return HPDF_OK;
    }

    static HPDF_STATUS dropPageData(HPDF_Dict dict) {
        HPDF_MemStream_FreeData(dict->stream);
        return HPDF_OK;
    }

    std::string file_, folder_, prefix_;
    QImage page_;  // the page being painted
    HPDF_Doc doc_ = nullptr;
    std::unordered_map<HPDF_Image, std::string> pages_;  // each page's image and its page file
    int files_ = 0;
    bool failed_ = false, saveFailed_ = false;
};

}  // namespace

std::unique_ptr<PageOutput> pdfOutput(const std::string& file, const std::string& pageFolder,
                                      const std::string& documentName) {
    return std::make_unique<PdfOutput>(file, pageFolder, documentName);
}

}  // namespace printer::detail
