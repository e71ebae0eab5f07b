#pragma once

// What the system needs of the operating system. One interface, one implementation file per
// platform (os_posix.cpp here). Paths are texts in the platform's form; values that come from
// settings or the database use "\" and go through localPath() first.

#include "runtime/result.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// The separator of this platform's paths.
#ifdef _WIN32
inline constexpr char kSep = '\\';
#else
inline constexpr char kSep = '/';
#endif

// A path written the Windows way ("FacturaElectronica\Sent\") in this platform's form.
std::string localPath(std::string_view path);
// folder + name, with one separator between them.
std::string joinPath(std::string_view folder, std::string_view name);
// Whether a text is a plain file name: it holds no separator of either platform ("/" or "\"),
// so it cannot name a file outside the folder it is put in.
bool isBareName(std::string_view text);
// The name a path ends in: what follows its last "/" or "\" (the whole text without one).
std::string baseName(std::string_view path);

// The folder of the running program file, with a trailing separator. Tests that run the
// system's routines in-process against an installation folder set it.
std::string programFolder();
void setProgramFolder(std::string folder);
// A file or folder of the program folder, named relative to it the Windows way
// ("MorvantaIni\emp01\Morvanta.ini"), found whatever the letter case of each of its names, as
// on Windows: an installation copied from there may hold "MORVANTA.INI". Where no entry matches,
// the rest of the path stays as written.
std::string programPath(std::string_view relative);
// The running program file's name as started (no folder), e.g. "tarsodex".
std::string programFileName();
// Makes the folder the current folder; false when it cannot.
bool setCurrentFolder(const std::string& folder);

std::string hostName();
// Whether a graphical display is at hand (on X11 and Wayland systems: DISPLAY or WAYLAND_DISPLAY).
bool hasDisplay();
// The current user's login name ("" when it cannot be told).
std::string userName();

// Named mutex: true when the name is already held by another process. Otherwise this
// process now holds it until it ends. The lock files lie in a folder private to the user:
// $XDG_RUNTIME_DIR, else "tarso-<uid>" in the temporary folder (made 0700). Fails, with the
// reason, when that folder or the lock file is a link, not the user's own, or open to others,
// or the lock cannot be made: no other user can then hold or redirect it.
rt::Result<bool> isHeldElsewhere(const std::string& mutexName);

// Takes an exclusive lock on the whole open file without waiting; false when another handle,
// of this process or another, holds it. The lock goes with the file when it is closed.
bool lockExclusive(std::FILE* file);

// Whole-file read: the bytes, with one trailing 0x1A dropped; the reason when unreadable.
rt::Result<std::string> readWholeFile(const std::string& path);
// Whole-file write (created or truncated), and an append; the reason when it failed.
rt::Status writeWholeFile(const std::string& path, std::string_view bytes);
rt::Status appendToFile(const std::string& path, std::string_view bytes);

bool fileExists(const std::string& path);
bool folderExists(const std::string& path);
bool makeFolder(const std::string& path);  // one level; false when it fails
bool deleteFile(const std::string& path);
std::optional<std::uintmax_t> fileSize(const std::string& path);
bool renameFile(const std::string& from, const std::string& to);
// Makes a file that does not exist yet (nor as a link), readable and writable by its owner
// alone, with the bytes; fails when it existed or a write failed (what was made is removed).
rt::Status writeNewFile(const std::string& path, std::string_view bytes);
// Gives a file its content whole or not at all. write() makes the content under a temporary name
// in the file's folder (the path and ".part"), checking each of its writes and the close, and
// says whether all of them succeeded; only then does the temporary take the file's name,
// replacing what stood there. Fails with write()'s reason, or when the rename failed, and what
// write() raises goes on: either way the temporary is removed and the file is as before.
rt::Status writeReplacing(const std::string& path,
                          const std::function<rt::Status(const std::string& temporary)>& write);
// Copies a file, replacing the target whole or not at all (writeReplacing); on a failure the
// target is as before.
rt::Status copyFile(const std::string& from, const std::string& to);

// The ordinary files of a folder whose names match a mask of "*" and "?", compared without
// regard to case; hidden (dot) and special files are left out. Names only.
std::vector<std::string> listFiles(const std::string& folder, std::string_view mask);
// The name of the file in the folder that equals name without regard to case, if any; the name
// as written when that one exists.
std::optional<std::string> findNoCase(const std::string& folder, std::string_view name);
// Case-insensitive; as on Windows, a final ".*" also matches a name without extension.
bool matchesMask(std::string_view name, std::string_view mask);

// A process that startDetached() started.
using ProcessId = std::int64_t;

// Starts a program with each argument passed as it stands (no shell), without waiting, in a
// session of its own. It gets none of this process's descriptors but standard output and error,
// and reads standard input from the null device. Its process; nothing when it could not be
// started.
std::optional<ProcessId> startDetached(const std::string& program, const std::vector<std::string>& args);
// Whether a process that startDetached() started still runs. Every started process that has
// ended is reaped here (and by each start), and reads as ended from then on.
bool isRunning(ProcessId process);
// Whether a process of that number exists on this machine, whoever started it.
bool processExists(ProcessId process);
// Ends a process that startDetached() started, with every process of its session's group (what
// it started in turn), at once. It is reaped by the next look, as any ended one.
void endProcessGroup(ProcessId process);
// Opens a file with the desktop's default program for its kind, without waiting for it. False
// without a display (nobody would see it) or when no such program could be started.
bool openWithDefaultViewer(const std::string& path);

}  // namespace os
