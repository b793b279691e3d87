// Private-profile (INI) files, read and written as real files in the ANSI code page.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/file_rewrite.h"
#include "platform/kernel/private_files.h"
#include "platform/win_kernel.h"
#include "platform/win_profile.h"

namespace {

// kErrorWriteFault is the catch-all code ErrorFromErrno gives for any errno it does not map.
constexpr DWORD kErrorWriteFault = 29;
constexpr DWORD kErrorLockViolation = 33;  // another program holds the file

// Keeps a read-modify-write of one file from interleaving with another in this process.
std::mutex g_profileLock;

enum class LineKind { Blank, Comment, Header, Key };

// One line of the text handed to ParseLines: offsets index that text and the views point into it,
// so an IniLine must not outlive that string.
struct IniLine {
    size_t begin;  // first byte of the line
    size_t next;   // first byte of the following line (after the line break)
    // False only for a last line that the text does not end with '\n'; WritePrivateProfileSectionA
    // adds a break after such a header.
    bool hasBreak;
    LineKind kind;
    std::string_view name;   // section name for a header, key name for a key line
    std::string_view value;  // value of a key line
};

// Strips '\r' too, so lines ending in CRLF parse like LF lines; an all-blank string gives an empty
// view.
std::string_view Trim(std::string_view s) {
    const char* blanks = " \t\r";
    size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    size_t last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

// Case folding covers ASCII letters only: "General" equals "GENERAL", while bytes of 0x80 and
// above must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Strips quotes only when both ends carry the same quote character: "'a'" gives a, while "\"a'"
// stays as it is.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// contentBegin may lie past begin to skip a byte-order mark. For "[Main] x" the name is "Main";
// for "[Main" with no ']' it runs to the end; for "[]" it is empty. For "  Key = \"x y\"\r" the
// name is Key and the value is x y; a line with no '=' is a key with an empty value.
IniLine ClassifyLine(std::string_view text, size_t begin, size_t contentBegin, size_t end,
                     size_t next) {
    IniLine line{begin, next, next > end, LineKind::Blank, {}, {}};
    std::string_view content = Trim(text.substr(contentBegin, end - contentBegin));
    if (content.empty()) return line;
    if (content.front() == ';' || content.front() == '#') {
        line.kind = LineKind::Comment;
    } else if (content.front() == '[') {
        line.kind = LineKind::Header;
        size_t close = content.find(']');
        line.name = Trim(content.substr(
            1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else {
        line.kind = LineKind::Key;
        size_t equals = content.find('=');
        line.name = Trim(content.substr(0, equals));
        if (equals != std::string_view::npos)
            line.value = Unquote(Trim(content.substr(equals + 1)));
    }
    return line;
}

// The lines cover the text with no gaps: each line's next is the following line's begin, and the
// last line ends at text.size() with or without a break. Empty text gives no lines.
std::vector<IniLine> ParseLines(std::string_view text) {
    std::vector<IniLine> lines;
    size_t pos = 0;
    // A byte-order mark is kept in the file but is no part of the first line's content.
    size_t contentBegin = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (pos < text.size()) {
        size_t newline = text.find('\n', pos);
        size_t end = newline == std::string_view::npos ? text.size() : newline;
        size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
        lines.push_back(
            ClassifyLine(text, pos, contentBegin > pos ? contentBegin : pos, end, next));
        pos = next;
    }
    return lines;
}

// Index of the first header of the section, or lines.size().
size_t FindSection(const std::vector<IniLine>& lines, std::string_view section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == LineKind::Header && SameName(lines[i].name, section)) return i;
    }
    return lines.size();
}

// Index of the first line after the section's body (the next header or lines.size()).
size_t SectionEnd(const std::vector<IniLine>& lines, size_t header) {
    size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != LineKind::Header) ++i;
    return i;
}

// Turns an errno from the file helpers into the error code profile callers expect.
DWORD ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ELOOP:   // a link in the file's place
        case EINVAL:  // not a regular file
            return ERROR_ACCESS_DENIED;
        case EWOULDBLOCK:
            return kErrorLockViolation;
        default:
            return kErrorWriteFault;
    }
}

enum class ReadResult { Read, Missing, Failed };

// Only ENOENT and an empty path read as Missing. Any other failure, even ENOTDIR, is Failed, which
// keeps a writer from replacing the file.
ReadResult ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    if (path.empty()) return ReadResult::Missing;
    // Never through a link, and never a FIFO or a device, which could block or never end.
    UniqueFd fd(OpenRegularFile(path, O_RDONLY));
    if (!fd) {
        int error = errno;
        SetLastError(ErrorFromErrno(error));
        return error == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    if (!ReadFileContent(fd.get(), text)) {
        SetLastError(ErrorFromErrno(errno));
        return ReadResult::Failed;
    }
    return ReadResult::Read;
}

// Writes the new content of the regular file at `path`: a new copy renamed over the old file,
// so that a failure at any moment leaves the old content whole; in place when the folder takes
// no new file, with the old content put back if that fails. A link in the file's place is never
// followed: the write fails instead.
bool StoreFile(const std::string& path, bool exists, const std::string& old,
               const std::string& bytes) {
    UniqueFd original;
    struct stat originalStat {};
    // The file is opened first so that its device and inode are known before anything is replaced;
    // the in-place fallback below compares against them.
    if (exists) {
        original.Reset(OpenRegularFile(path, O_RDONLY));
        if (!original || fstat(original.get(), &originalStat) != 0) return false;
    }
    switch (ReplaceFileContent(path, original.get(), bytes)) {
        case ReplaceOutcome::kReplaced:
            return true;
        case ReplaceOutcome::kFailed:
            return false;
        case ReplaceOutcome::kCannotReplace:
            break;
    }
    // With no old file there is nothing to rewrite in place, so a folder that takes no new file
    // ends the write.
    if (!exists) {
        errno = EACCES;  // no new file in this folder
        return false;
    }
    UniqueFd fd(OpenRegularFile(path, O_RDWR));
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0) return false;
    if (st.st_dev != originalStat.st_dev || st.st_ino != originalStat.st_ino) {
        errno = EINVAL;  // another file took its place meanwhile
        return false;
    }
    return RewriteInPlace(fd.get(), old, bytes) == InPlaceOutcome::kWritten;
}

// With length -1 the terminator is converted and counted; assign(data()) stops at it. A null
// pointer or failed conversion returns false, which FindValue treats as not found.
bool Narrow(LPCWSTR text, std::string& out) {
    out.clear();
    if (text == nullptr) return false;
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    std::vector<char> buffer(static_cast<size_t>(bytes));
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, buffer.data(), bytes, nullptr, nullptr) <= 0) {
        return false;
    }
    out.assign(buffer.data());
    return true;
}

// The length is given explicitly, so the result carries no terminator of its own; empty text gives
// an empty string.
std::wstring Widen(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > static_cast<size_t>(INT_MAX)) return {};
    int chars =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (chars <= 0) return {};
    std::wstring out(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), chars);
    return out;
}

// Requires size of at least 1, which GetPrivateProfileStringW checks. Text is cut to size - 1:
// with size 5, "abcdefg" copies "abcd" plus the terminator and returns 4.
DWORD CopyText(const std::wstring& text, LPWSTR out, DWORD size) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    text.copy(out, n);
    out[n] = L'\0';
    return static_cast<DWORD>(n);
}

// Builds a list of names, each ending in a NUL, followed by one more NUL. {"a","bc"} flattens to
// six characters: with size 6 it all fits and 5 is returned; with size 4 the output is "a" and
// three NULs, and 2 (size - 2) is returned, just as for a cut list.
DWORD CopyList(const std::vector<std::wstring>& names, LPWSTR out, DWORD size) {
    std::wstring flat;
    for (const auto& name : names) {
        flat += name;
        flat += L'\0';
    }
    flat += L'\0';
    if (flat.size() <= size) {
        flat.copy(out, flat.size());
        return static_cast<DWORD>(flat.size() - 1);
    }
    if (size < 2) {
        out[0] = L'\0';
        return 0;
    }
    flat.copy(out, size - 2);
    out[size - 2] = L'\0';
    out[size - 1] = L'\0';
    return size - 2;
}

// Reads the file for one of the Get functions; a missing or unreadable file reads as empty.
bool LoadForReading(LPCWSTR fileName, std::string& text) {
    std::string path;
    if (!Narrow(fileName, path) || path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        text.clear();
        return false;
    }
    // Taken only around the read, so that a writer in this process is not halfway through the same
    // file.
    std::lock_guard<std::mutex> lock(g_profileLock);
    if (ReadWholeFile(path, text) != ReadResult::Read) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

// Returns the first matching key in the first section of that name; blank and comment lines in
// between are skipped.
bool FindValue(std::string_view text, LPCWSTR appName, LPCWSTR keyName, std::string& value) {
    std::string section, key;
    if (!Narrow(appName, section) || !Narrow(keyName, key)) return false;
    std::vector<IniLine> lines = ParseLines(text);
    size_t header = FindSection(lines, section);
    if (header == lines.size()) return false;
    size_t end = SectionEnd(lines, header);
    for (size_t i = header + 1; i < end; ++i) {
        if (lines[i].kind == LineKind::Key && SameName(lines[i].name, key)) {
            value.assign(lines[i].value);
            return true;
        }
    }
    return false;
}

}  // namespace

// The default is used only when the key is missing or its value is empty; the value itself is
// parsed by hand.
UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
    std::string text, value;
    LoadForReading(lpFileName, text);
    if (!FindValue(text, lpAppName, lpKeyName, value) || value.empty()) {
        return static_cast<UINT>(nDefault);
    }
    // A quoted value keeps its inner blanks; they still come before the number.
    size_t pos = value.find_first_not_of(" \t");
    // A quoted value made only of blanks reads as 0, not as the default.
    if (pos == std::string::npos) return 0;
    bool negative = false;
    // "+7" gives 7, and any negative value gives 0 rather than wrapping.
    if (value[pos] == '+' || value[pos] == '-') negative = value[pos++] == '-';
    unsigned long long number = 0;
    for (; pos < value.size() && value[pos] >= '0' && value[pos] <= '9'; ++pos) {
        // Saturating at every digit keeps the unsigned long long from overflowing: "99999999999"
        // gives UINT_MAX, and "12abc" gives 12.
        number = number * 10 + static_cast<unsigned>(value[pos] - '0');
        if (number > UINT_MAX) number = UINT_MAX;
    }
    return negative ? 0 : static_cast<UINT>(number);
}

DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                               LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
    // Refusing nSize 0 gives CopyText and CopyList room for at least the terminator.
    if (lpReturnedString == nullptr || nSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string text;
    LoadForReading(lpFileName, text);
    std::vector<IniLine> lines = ParseLines(text);
    // With no section name, the result is every header name in file order, duplicates included.
    if (lpAppName == nullptr) {
        std::vector<std::wstring> names;
        for (const auto& line : lines) {
            if (line.kind == LineKind::Header) names.push_back(Widen(line.name));
        }
        return CopyList(names, lpReturnedString, nSize);
    }
    // With no key name, the result is the key names of the first section with that name, or an
    // empty list when there is none.
    if (lpKeyName == nullptr) {
        std::vector<std::wstring> names;
        std::string section;
        Narrow(lpAppName, section);
        size_t header = FindSection(lines, section);
        if (header < lines.size()) {
            size_t end = SectionEnd(lines, header);
            for (size_t i = header + 1; i < end; ++i) {
                if (lines[i].kind == LineKind::Key) names.push_back(Widen(lines[i].name));
            }
        }
        return CopyList(names, lpReturnedString, nSize);
    }
    std::string value;
    if (FindValue(text, lpAppName, lpKeyName, value)) {
        return CopyText(Widen(value), lpReturnedString, nSize);
    }
    // Trailing blanks of the default are dropped: L"abc  " is returned as "abc".
    std::wstring fallback = lpDefault != nullptr ? lpDefault : L"";
    size_t last = fallback.find_last_not_of(L" \t");
    fallback.resize(last == std::wstring::npos ? 0 : last + 1);
    return CopyText(fallback, lpReturnedString, nSize);
}

// lpString is a list of NUL-terminated lines ending in an empty string, and null removes the
// section. A name holding ']', CR or LF is refused because it would not read back as one header.
BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName) {
    if (lpAppName == nullptr || lpFileName == nullptr || *lpFileName == '\0' ||
        std::strpbrk(lpAppName, "]\r\n") != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = lpFileName;
    // Writers in other threads and processes take turns; what a dead one left is removed.
    FileRewriteLock rewriteLock(path);
    if (!rewriteLock.Held()) {
        SetLastError(kErrorLockViolation);
        return FALSE;
    }
    if (rewriteLock.ExcludesOtherProcesses()) RemoveStrayTemporaries(path);
    // The cross-process lock is taken before the mutex, and both are held from the read to the
    // store, so no writer can change the file in between.
    std::lock_guard<std::mutex> lock(g_profileLock);
    std::string text;
    ReadResult read = ReadWholeFile(path, text);
    if (read == ReadResult::Failed) return FALSE;  // never overwrite what could not be read

    // New lines take the file's own line ending, judged from its first line; an empty or one-line
    // file gets "\n".
    size_t firstBreak = text.find('\n');
    const std::string lineBreak =
        firstBreak != std::string::npos && firstBreak > 0 && text[firstBreak - 1] == '\r' ? "\r\n"
                                                                                          : "\n";
    std::string body;
    // "a=1\0b=2\0\0" gives "a=1\nb=2\n". A CR or LF inside an entry becomes a space, so each entry
    // stays one line.
    for (const char* p = lpString; p != nullptr && *p != '\0'; p += std::strlen(p) + 1) {
        std::string line = p;
        for (char& c : line) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        body += line;
        body += lineBreak;
    }

    std::vector<IniLine> lines = ParseLines(text);
    size_t header = FindSection(lines, lpAppName);
    std::string updated;
    // A new section goes at the end of the file, after a break is added if the last line lacks
    // one.
    if (header == lines.size()) {
        if (lpString == nullptr) return TRUE;  // nothing to remove
        updated = text;
        if (!updated.empty() && updated.back() != '\n') updated += lineBreak;
        updated += "[";
        updated += lpAppName;
        updated += "]";
        updated += lineBreak;
        updated += body;
    } else {
        size_t end = SectionEnd(lines, header);
        size_t tail = end < lines.size() ? lines[end].begin : text.size();
        if (lpString == nullptr) {
            // Removes the header and its body up to the next header; a later section with the same
            // name stays.
            updated = text.substr(0, lines[header].begin) + text.substr(tail);
        } else {
            // The body is rebuilt: every key line is dropped, comments and blanks stay where they
            // were, and the new lines go where the first key stood.
            updated = text.substr(0, lines[header].next);
            if (!lines[header].hasBreak) updated += lineBreak;
            size_t insertAt = header + 1;
            while (insertAt < end && lines[insertAt].kind != LineKind::Key) ++insertAt;
            // A section with no keys gets the new lines right after its header, ahead of any
            // comments.
            if (insertAt == end) insertAt = header + 1;
            // The loop reaches end itself so that body can still be written when insertAt equals
            // end, as in an empty section.
            for (size_t i = header + 1; i <= end; ++i) {
                if (i == insertAt) updated += body;
                if (i == end) break;
                if (lines[i].kind != LineKind::Key) {
                    updated.append(text, lines[i].begin, lines[i].next - lines[i].begin);
                }
            }
            updated += text.substr(tail);
        }
    }

    // A Missing read stores a new file rather than replacing one.
    if (!StoreFile(path, read == ReadResult::Read, text, updated)) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
