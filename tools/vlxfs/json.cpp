#include "json.h"

#include "text.h"

namespace vlxfs {

void CJsonWriter::BeforeValue()
{
    if (m_bAfterKey) {
        m_bAfterKey = false;
        return;
    }
    if (!m_firstInScope.empty()) {
        if (!m_firstInScope.back())
            m_sText += ',';
        m_firstInScope.back() = false;
    }
}

CJsonWriter& CJsonWriter::BeginObject()
{
    BeforeValue();
    m_sText += '{';
    m_firstInScope.push_back(true);
    return *this;
}

CJsonWriter& CJsonWriter::EndObject()
{
    m_firstInScope.pop_back();
    m_sText += '}';
    return *this;
}

CJsonWriter& CJsonWriter::BeginArray()
{
    BeforeValue();
    m_sText += '[';
    m_firstInScope.push_back(true);
    return *this;
}

CJsonWriter& CJsonWriter::EndArray()
{
    m_firstInScope.pop_back();
    m_sText += ']';
    return *this;
}

CJsonWriter& CJsonWriter::Key(const char* pszKey)
{
    BeforeValue();
    m_sText += JsonString(std::string(pszKey)) + ':';
    m_bAfterKey = true;
    return *this;
}

CJsonWriter& CJsonWriter::String(const std::wstring& sValue)
{
    BeforeValue();
    m_sText += JsonString(sValue);
    return *this;
}

CJsonWriter& CJsonWriter::Number(std::uint64_t uValue)
{
    BeforeValue();
    m_sText += std::to_string(uValue);
    return *this;
}

CJsonWriter& CJsonWriter::Bool(bool bValue)
{
    BeforeValue();
    m_sText += bValue ? "true" : "false";
    return *this;
}

CJsonWriter& CJsonWriter::Null()
{
    BeforeValue();
    m_sText += "null";
    return *this;
}

} // namespace vlxfs
