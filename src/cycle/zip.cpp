/*
 * Builds a zip with minizip inside a callback that os::writeReplacing runs on a temporary name.
 * Members are added one after another under a single time stamp; the first failure stops the
 * adding, yet the archive is still closed before the failure is reported.
 */
#include "cycle/zip.h"

#include "platform/os/os.h"
#include "runtime/clock.h"
#include "runtime/result.h"

#include <zip.h>

#include <fstream>

namespace cycle {
namespace {

zip_fileinfo stampedNow() {
    const rt::LocalTime now = rt::clock().now();
    zip_fileinfo info{};
    // minizip counts months from 0, so March goes in as 2; the year goes in whole.
    info.tmz_date = {
        static_cast<uInt>(now.second),     static_cast<uInt>(now.minute),           static_cast<uInt>(now.hour),
        static_cast<uInt>(now.date.day()), static_cast<uInt>(now.date.month() - 1), static_cast<uInt>(now.date.year())};
    return info;
}

// One member: the file read in pieces into the archive's deflated entry.
bool addMember(zipFile zip, const std::string& file, const zip_fileinfo& info) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    if (zipOpenNewFileInZip3_64(zip, os::baseName(file).c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9,
                                0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0) != ZIP_OK)
        return false;
    bool ok = true;
    char buf[64 * 1024];
    while (ok && in) {
        // The last read usually comes up short and ends the loop, but its bytes still count:
        // 100,000 bytes arrive as 65,536 and then 34,464.
        in.read(buf, sizeof buf);
        const auto n = static_cast<unsigned>(in.gcount());
        if (n > 0) ok = zipWriteInFileInZip(zip, buf, n) == ZIP_OK;
    }
    ok = ok && in.eof();  // a read error is not the end of the file
    // The close stands first in the condition so that the entry is closed even after a failed read
    // or write.
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

}  // namespace

bool writeZip(const std::string& path, const std::vector<std::string>& members) {
    const auto write = [&](const std::string& temporary) -> rt::Status {
        zipFile zip = zipOpen64(temporary.c_str(), APPEND_STATUS_CREATE);
        if (!zip) return rt::fail("cannot make the zip " + temporary);
        const zip_fileinfo info = stampedNow();
        bool ok = true;
        for (const std::string& member : members)
            if (ok && os::fileExists(member)) ok = addMember(zip, member, info);
        // Closing comes first here too, because it writes the central directory and releases the
        // handle whatever happened to the members.
        if (zipClose(zip, nullptr) == ZIP_OK && ok) return {};
        return rt::fail("the zip cannot be written: " + temporary);
    };
    const bool written = os::writeReplacing(path, write).ok();
    if (!written) os::deleteFile(path);  // an older archive must not be sent in its place
    return written;
}

}  // namespace cycle
