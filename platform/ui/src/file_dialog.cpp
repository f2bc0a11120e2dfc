/*
 * Shows an open or save dialog and checks the chosen name against the OFN_ flags before accepting
 * it. The constructor turns the '|' separated filter string into FileFilter entries, which DoModal
 * converts to Qt's name filters. DoModal then loops: it shows the dialog, completes the name with
 * CompletePath and starts again if a check fails or the user declines to overwrite. An accepted
 * path lands in m_strPathName, from which the GetFile functions cut their parts.
 */
#include "ui/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include "internal.h"
#include "ui/message_box.h"

using ui::detail::FromQ;
using ui::detail::ToQ;

// Reads pairs of description and patterns. "Text|*.txt; *.log||" has bars at 4, 17 and 18: the
// first pair gives "Text" with "*.txt" and "*.log", then pos is 18, where the next bar stands, and
// the loop ends.
std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
    std::vector<FileFilter> filters;
    std::size_t pos = 0;
    while (pos < filter.size()) {
        const std::size_t bar = filter.find('|', pos);
        if (bar == pos) {
            break;  // "||": the end of the filter
        }
        const std::string description =
            filter.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
        if (bar == std::string::npos) {
            break;  // a description without a pattern
        }
        const std::size_t next = filter.find('|', bar + 1);
        const std::string patterns =
            filter.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
        if (patterns.empty()) {
            break;  // "||" right after a description ends the filter
        }
        FileFilter entry;
        entry.strDescription = description;
        std::size_t p = 0;
        // After a trailing ';' p equals the length; substr then yields an empty piece, which is
        // skipped.
        while (p <= patterns.size()) {
            const std::size_t semi = patterns.find(';', p);
            std::string one =
                patterns.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
            // For a piece of blanks only, the first erase empties it; npos + 1 then wraps to 0,
            // and the second erase has nothing left to remove.
            one.erase(0, one.find_first_not_of(' '));
            one.erase(one.find_last_not_of(' ') + 1);
            if (!one.empty()) {
                entry.patterns.push_back(one);
            }
            if (semi == std::string::npos) {
                break;
            }
            p = semi + 1;
        }
        // An entry without usable patterns is dropped, so nFilterIndex counts only the entries
        // that remain.
        if (!entry.patterns.empty()) {
            filters.push_back(std::move(entry));
        }
        if (next == std::string::npos) {
            break;
        }
        pos = next + 1;
    }
    return filters;
}

CFileDialog::CFileDialog(bool bOpenFileDialog, const char* lpszDefExt, const char* lpszFileName,
                         DWORD dwFlags, const char* lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog),
      m_strDefExt(lpszDefExt ? lpszDefExt : ""),
      m_strFileName(lpszFileName ? lpszFileName : ""),
      m_filters(ParseFileFilter(lpszFilter ? lpszFilter : "")),
      m_pParentWnd(pParentWnd) {
    m_ofn.Flags = dwFlags;
}

CFileDialog::~CFileDialog() = default;

// With directory "/data" and default extension "cfg", "run" becomes "/data/run.cfg". "run.txt"
// keeps its suffix, and "run." stays without one, since the final dot asks for no extension. An
// absolute name ignores dir.
std::string CFileDialog::CompletePath(const std::string& dir, const std::string& typed) const {
    QFileInfo info(ToQ(typed));
    QString path = info.isAbsolute() ? info.filePath() : QDir(ToQ(dir)).filePath(ToQ(typed));
    if (!m_strDefExt.empty() && QFileInfo(path).suffix().isEmpty() && !path.endsWith('.')) {
        path += '.' + ToQ(m_strDefExt);
    }
    return FromQ(QDir::cleanPath(path));
}

std::string CFileDialog::GetFileName() const {
    return FromQ(QFileInfo(ToQ(m_strPathName)).fileName());
}

std::string CFileDialog::GetFileExt() const {
    return FromQ(QFileInfo(ToQ(m_strPathName)).suffix());
}

// Only the last suffix is cut: for "a.tar.gz" the title is "a.tar" and GetFileExt gives "gz".
std::string CFileDialog::GetFileTitle() const {
    return FromQ(QFileInfo(ToQ(m_strPathName)).completeBaseName());
}

namespace {

// The patterns listed in parentheses at the end of a description, as in
// "Profiles (*.mtp)" or "Sources (*.c;*.h)"; empty when it ends otherwise.
QStringList TrailingPatterns(const QString& description) {
    if (!description.endsWith(')')) {
        return {};
    }
    const qsizetype open = description.lastIndexOf('(');
    if (open < 0) {
        return {};
    }
    // For "Sources (*.c;*.h)" open is 8 and the size 17, so 7 characters from position 9 are
    // taken: "*.c;*.h".
    const QString inside = description.mid(open + 1, description.size() - open - 2);
    return inside.split(QRegularExpression("[;, ]+"), Qt::SkipEmptyParts);
}

QString NameFilterOf(const FileFilter& filter) {
    QStringList patterns;
    for (const std::string& p : filter.patterns) {
        patterns << ToQ(p);
    }
    // Qt filters by the patterns in the last parentheses and shows the
    // text as it stands. A description that already lists exactly its
    // patterns ends with them once, in Qt's spacing; any other gets them
    // appended.
    QString description = ToQ(filter.strDescription);
    if (TrailingPatterns(description) == patterns) {
        description.truncate(description.lastIndexOf('('));
        description = description.trimmed();
    }
    return description + " (" + patterns.join(' ') + ")";
}

}  // namespace

int CFileDialog::DoModal() {
    QStringList nameFilters;
    for (const FileFilter& f : m_filters) {
        nameFilters << NameFilterOf(f);
    }
    QString directory =
        m_ofn.lpstrInitialDir.empty() ? QDir::currentPath() : ToQ(m_ofn.lpstrInitialDir);
    QString offered = ToQ(m_strFileName);
    const QString title =
        !m_ofn.lpstrTitle.empty()
            ? ToQ(m_ofn.lpstrTitle)
            : (m_bOpenFileDialog ? QStringLiteral("Open") : QStringLiteral("Save As"));
    // A new QFileDialog is made in each round; directory and offered carry the refused choice
    // over, so the user can correct it.
    for (;;) {
        QFileDialog dialog(ui::detail::OwnerWidgetFor(m_pParentWnd, nullptr), title, directory);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        // Qt's own overwrite question is off because the loop asks it below, and only when
        // OFN_OVERWRITEPROMPT is set.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // AnyFile lets names through that do not exist yet; the flags below decide whether they
        // are acceptable.
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!nameFilters.isEmpty()) {
            dialog.setNameFilters(nameFilters);
            // nFilterIndex counts from 1, so 1 selects nameFilters[0]. A value of 0 or beyond the
            // list leaves the selection to Qt.
            const int index = m_ofn.nFilterIndex - 1;
            if (index >= 0 && index < nameFilters.size()) {
                dialog.selectNameFilter(nameFilters[index]);
            }
        }
        if (!offered.isEmpty()) {
            dialog.selectFile(offered);
        }
        if (ui::detail::RunModal(&dialog, ui::testing::ModalKind::FileDialog, nullptr, this,
                                 nullptr) != QDialog::Accepted ||
            dialog.selectedFiles().isEmpty()) {
            return IDCANCEL;
        }
        const QString chosen = dialog.selectedFiles().first();
        const std::string path =
            CompletePath(FromQ(dialog.directory().absolutePath()), FromQ(chosen));
        // The checks use the completed path, so a typed "run" is looked up as "run.cfg" when "cfg"
        // is the default extension.
        const QFileInfo info(ToQ(path));
        directory = info.absolutePath();
        offered = info.fileName();
        if ((m_ofn.Flags & OFN_FILEMUSTEXIST) && !info.exists()) {
            ShowMessageBox(
                m_pParentWnd,
                path + "\nFile not found.\nPlease verify the correct file name was given.",
                FromQ(title), MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        // Reached with a missing file only if OFN_FILEMUSTEXIST is not set; then just the
        // directory has to exist.
        if ((m_ofn.Flags & OFN_PATHMUSTEXIST) && !QFileInfo(info.absolutePath()).isDir()) {
            ShowMessageBox(
                m_pParentWnd,
                path + "\nPath does not exist.\nPlease verify the correct path was given.",
                FromQ(title), MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        if (!m_bOpenFileDialog && (m_ofn.Flags & OFN_OVERWRITEPROMPT) && info.exists()) {
            if (ShowMessageBox(m_pParentWnd, path + " already exists.\nDo you want to replace it?",
                               FromQ(title), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
                continue;
            }
        }
        // Stored on success alone, so a cancelled run keeps the path of an earlier one.
        m_strPathName = path;
        return IDOK;
    }
}
