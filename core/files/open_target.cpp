/*
 * Decides whether a text may be opened and hands it to the desktop if so. openWithShell gathers
 * the allowed folders and a copy of the remembered files, asks decideOpenTarget, and passes only
 * an accepted link or file to QDesktopServices. The decision itself opens nothing for the user;
 * for a path it consults the file system and refuses what it cannot resolve or examine. The
 * remembered files are shared by the whole process under one mutex.
 */
#include "core/files/open_target.h"

#include <sys/stat.h>

#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>
#include <fstream>
#include <mutex>

#include "core/files/app_folders.h"
#include "core/format/utf8.h"

namespace tesvar {
namespace fs = std::filesystem;

namespace {

std::mutex& chosenMutex() {
    static std::mutex m;
    return m;
}

std::vector<fs::path>& chosenFiles() {
    static std::vector<fs::path> files;
    return files;
}

// The scheme of a link ("https" of "https://…"), or "" when the text does not start with one. A single
// letter before ":" is not taken as a scheme.
std::string schemeOf(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && ((t[i] >= 'a' && t[i] <= 'z') || (t[i] >= 'A' && t[i] <= 'Z') ||
                            (i > 0 && ((t[i] >= '0' && t[i] <= '9') || t[i] == '+' || t[i] == '-' || t[i] == '.'))))
        ++i;
    // "C:/x" stops at i = 1 and is left to be read as a path; "mailto:a" stops at 6 and gives
    // "mailto".
    if (i < 2 || i >= t.size() || t[i] != ':') return {};
    return utf8::asciiLower(t.substr(0, i));
}

// True also for what cannot be examined, so a failed stat or open ends in a refusal.
bool isExecutableOrLauncher(const fs::path& file) {
    if (utf8::asciiLower(file.extension().string()) == ".desktop") return true;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return true;
    // Must come before the execute-bit test: on a folder those bits mean permission to enter, and
    // an ordinary folder would be refused.
    if (S_ISDIR(st.st_mode)) return false;
    // Pipes, sockets and devices leave here, before the open below, which could block on a pipe.
    if (!S_ISREG(st.st_mode)) return true;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
    std::ifstream in(file, std::ios::binary);
    if (!in) return true;
    char b[4] = {};
    in.read(b, sizeof b);
    const auto got = in.gcount();
    if (got >= 2 && b[0] == '#' && b[1] == '!') return true;
    if (got >= 4 && b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F') return true;
    return false;
}

bool isWithin(const fs::path& canonicalFile, const fs::path& folder) {
    std::error_code ec;
    const fs::path d = fs::canonical(folder, ec);
    if (ec) return false;
    const fs::path rel = canonicalFile.lexically_relative(d);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

OpenDecision decideOpenTarget(std::string_view target, const std::vector<fs::path>& allowedFolders,
                              const std::vector<fs::path>& chosen) {
    const std::string_view t = utf8::trim(target);
    if (t.empty()) return OpenDecision::refuse;
    const std::string scheme = schemeOf(t);
    fs::path file;
    if (!scheme.empty()) {
        if (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel") {
            const QUrl url(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())), QUrl::TolerantMode);
            if (!url.isValid()) return OpenDecision::refuse;
            if ((scheme == "http" || scheme == "https") && url.host().isEmpty()) return OpenDecision::refuse;
            return OpenDecision::openLink;
        }
        if (scheme != "file") return OpenDecision::refuse;
        const QUrl url(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
        if (!url.isLocalFile()) return OpenDecision::refuse;
        file = url.toLocalFile().toStdString();
    } else {
        file = std::string(t);
    }
    if (!file.is_absolute()) return OpenDecision::refuse;
    std::error_code ec;
    // Links and ".." are resolved first, so a link inside an allowed folder is judged by where it
    // points. A missing file fails here.
    const fs::path real = fs::canonical(file, ec);
    if (ec) return OpenDecision::refuse;
    bool allowed = false;
    for (const fs::path& folder : allowedFolders) allowed = allowed || isWithin(real, folder);
    for (const fs::path& c : chosen) {
        const fs::path cc = fs::canonical(c, ec);
        allowed = allowed || (!ec && cc == real);
    }
    if (!allowed || isExecutableOrLauncher(real)) return OpenDecision::refuse;
    return OpenDecision::openFile;
}

void rememberUserChosenFile(const fs::path& file) {
    std::lock_guard lock(chosenMutex());
    chosenFiles().push_back(file);
}

bool openWithShell(std::string_view target) {
    if (!QGuiApplication::instance()) return false;
    std::vector<fs::path> chosen;
    {
        // Copied so that the file-system calls of the decision run without holding the mutex.
        std::lock_guard lock(chosenMutex());
        chosen = chosenFiles();
    }
    std::vector<fs::path> folders{appDocumentsFolder()};
    // Without a work folder the decision just has one allowed folder fewer.
    try {
        folders.push_back(privateTempFolder());
    } catch (...) {
    }
    const std::string_view t = utf8::trim(target);
    const QString text = QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    switch (decideOpenTarget(t, folders, chosen)) {
    case OpenDecision::openLink:
        return QDesktopServices::openUrl(QUrl(text, QUrl::TolerantMode));
    case OpenDecision::openFile: {
        // fromLocalFile keeps "#" and "?" as part of a file name; parsed as a link they would
        // begin a fragment or a query.
        const QUrl url = schemeOf(t) == "file" ? QUrl(text) : QUrl::fromLocalFile(text);
        return QDesktopServices::openUrl(url);
    }
    case OpenDecision::refuse:
        return false;
    }
    return false;
}

}  // namespace tesvar
