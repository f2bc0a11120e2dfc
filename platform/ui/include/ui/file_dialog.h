// CFileDialog: the open and save file dialogs.
//
// The filter uses the framework's notation: pairs of a description and a
// pattern list ("*.mtp" or "*.c;*.h"), separated by '|' and ended by "||".
// On OK the dialog checks what the flags ask for, with the platform's own
// messages, and shows itself again when the user declines:
//   OFN_FILEMUSTEXIST:   "<path>\nFile not found.\nPlease verify the
//                        correct file name was given." (exclamation, OK);
//   OFN_OVERWRITEPROMPT: (save dialogs) "<path> already exists.\nDo you
//                        want to replace it?" (exclamation, Yes/No).
// A name typed without an extension gets the default extension (if any);
// a name with an extension is taken unchanged.
//
// GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/types.h"

class CWnd;

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;

// One entry of a filter: its description and its patterns.
struct FileFilter {
    std::string strDescription;
    std::vector<std::string> patterns;
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// Splits a filter in the framework's notation. Reading stops at "||" or at
// the end; a description without a pattern is dropped, and empty patterns
// of a list are skipped.
std::vector<FileFilter> ParseFileFilter(const std::string& filter);

// What the dialog's owner may set before DoModal.
struct OPENFILENAME {
    DWORD Flags = 0;
    std::string lpstrTitle;       // the dialog's title; empty: "Open" or "Save As"
    std::string lpstrInitialDir;  // empty: the current directory
    int nFilterIndex = 1;         // 1-based entry of the filter shown first
};

class CFileDialog {
public:
    // bOpenFileDialog chooses an open or a save dialog. Null arguments are
    // empty: no default extension ("mtp", without the dot), no offered
    // name, no filter (all files).
    explicit CFileDialog(bool bOpenFileDialog, const char* lpszDefExt = nullptr,
                         const char* lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         const char* lpszFilter = nullptr, CWnd* pParentWnd = nullptr);
    virtual ~CFileDialog();

    // IDOK with a file chosen, or IDCANCEL.
    virtual int DoModal();

    // After IDOK: the full path, the name with extension, the extension
    // without the dot, the name without extension.
    std::string GetPathName() const { return m_strPathName; }
    std::string GetFileName() const;
    std::string GetFileExt() const;
    std::string GetFileTitle() const;

    bool IsOpenDialog() const { return m_bOpenFileDialog; }
    const std::string& GetDefaultExtension() const { return m_strDefExt; }
    const std::vector<FileFilter>& GetFilters() const { return m_filters; }

    // The path the dialog ends with for a name the user typed (relative
    // names are taken in directory dir): the default extension appended
    // when the name has none.
    std::string CompletePath(const std::string& dir, const std::string& typed) const;

    OPENFILENAME m_ofn;

private:
    bool m_bOpenFileDialog;
    std::string m_strDefExt;
    std::string m_strFileName;
    std::vector<FileFilter> m_filters;
    CWnd* m_pParentWnd;
    std::string m_strPathName;
};
