// The paint manager's skin-file settings, kept apart from the window side so that code reading
// skin files links without the window system.
#include <zip.h>

#include <string>

#include "platform/win_kernel.h"
#include "skinframe/paint_manager.h"

// Shared by every paint manager. SetResourceZip joins the path, as it is at that call, with the
// archive name, so set the path first: changing it afterwards does not reopen the archive.
CSkinString CPaintManagerUI::m_pStrResourcePath;
CSkinString CPaintManagerUI::m_pStrResourceZip;
bool CPaintManagerUI::m_bCachedResourceZip = false;
HANDLE CPaintManagerUI::m_hResourceZip = nullptr;

// A trailing slash is added so names can be appended directly: "skins" becomes "skins/", while
// "skins\" and an empty path stay as they are.
void CPaintManagerUI::SetResourcePath(LPCWSTR pStrPath) {
    m_pStrResourcePath = pStrPath;
    if (m_pStrResourcePath.IsEmpty()) return;
    WCHAR last = m_pStrResourcePath[m_pStrResourcePath.GetLength() - 1];
    if (last != L'\\' && last != L'/') m_pStrResourcePath += L'/';
}

const CSkinString& CPaintManagerUI::GetResourcePath() {
    return m_pStrResourcePath;
}

void CPaintManagerUI::SetResourceZip(LPCWSTR pstrZip, bool bCachedResourceZip) {
    // Any archive opened earlier is discarded first, without writing. If zip_open then fails, the
    // handle stays null while IsCachedResourceZip still reports true, so callers check the handle.
    if (m_hResourceZip != nullptr) {
        zip_discard(static_cast<zip_t*>(m_hResourceZip));
        m_hResourceZip = nullptr;
    }
    m_pStrResourceZip = pstrZip;
    m_bCachedResourceZip = bCachedResourceZip && !m_pStrResourceZip.IsEmpty();
    if (!m_bCachedResourceZip) return;
    const std::string path = ToUtf8(m_pStrResourcePath + m_pStrResourceZip);
    int error = 0;
    m_hResourceZip = zip_open(path.c_str(), ZIP_RDONLY, &error);
}

const CSkinString& CPaintManagerUI::GetResourceZip() {
    return m_pStrResourceZip;
}

bool CPaintManagerUI::IsCachedResourceZip() {
    return m_bCachedResourceZip;
}

HANDLE CPaintManagerUI::GetResourceZipHandle() {
    return m_hResourceZip;
}
