// The names that the last open used: the full path, the name as passed, and its
// narrow form.
#include <cstddef>
#include <string>

#include "compat/file/backend.h"
#include "platform/platform.h"
#include "vlxfile.h"

namespace vlxfile {

namespace {

const char kEmptyNarrow[] = "";

} // namespace

const wchar_t* CFile::GetTempFullNameFile() { return m_sTempFullName.c_str(); }

const wchar_t* CFile::GetTempFullNameFileW() { return m_sName.c_str(); }

// A name whose narrow form does not fit m_szNameA is converted into m_sNameA; either
// is always terminated.
const char* CFile::GetTempFullNameFileA()
{
    const std::size_t uLength = platform::LocaleFromWide(nullptr, m_sName.c_str(), 0);
    if (uLength == static_cast<std::size_t>(-1) || uLength == 0)
        return kEmptyNarrow;
    if (uLength < sizeof m_szNameA) {
        platform::LocaleFromWide(m_szNameA, m_sName.c_str(), sizeof m_szNameA);
        m_szNameA[uLength] = '\0';
        return m_szNameA;
    }
    m_sNameA.assign(uLength + 1, '\0');
    platform::LocaleFromWide(&m_sNameA[0], m_sName.c_str(), uLength + 1);
    m_sNameA.resize(uLength);
    return m_sNameA.c_str();
}

} // namespace vlxfile
