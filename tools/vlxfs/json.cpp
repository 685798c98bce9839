/*
 * Builds JSON text by appending to one string, with a stack that holds one entry per open object
 * or array. Each value and key passes through BeforeValue first, which decides about the comma.
 * Calls must nest properly: the bracket kinds are not checked against each other.
 */
#include "json.h"

#include "text.h"

namespace vlxfs {

void CJsonWriter::BeforeValue()
{
    // For {"a":1,"b":2} the first key finds the scope's entry true and writes no comma, and the
    // value 1 clears the after-key flag and leaves the scope alone; the second key then finds
    // false and writes the comma.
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

CJsonWriter& CJsonWriter::OpenScope(char cOpening)
{
    BeforeValue();
    m_sText += cOpening;
    m_firstInScope.push_back(true);
    return *this;
}

CJsonWriter& CJsonWriter::CloseScope(char cClosing)
{
    m_firstInScope.pop_back();
    m_sText += cClosing;
    return *this;
}

CJsonWriter& CJsonWriter::BeginObject() { return OpenScope('{'); }

CJsonWriter& CJsonWriter::EndObject() { return CloseScope('}'); }

CJsonWriter& CJsonWriter::BeginArray() { return OpenScope('['); }

CJsonWriter& CJsonWriter::EndArray() { return CloseScope(']'); }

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

CJsonWriter& CJsonWriter::String(const std::string& sUtf8)
{
    BeforeValue();
    m_sText += JsonString(sUtf8);
    return *this;
}

CJsonWriter& CJsonWriter::Number(std::uint64_t uValue)
{
    BeforeValue();
    m_sText += std::to_string(uValue);
    return *this;
}

CJsonWriter& CJsonWriter::Integer(std::int64_t iValue)
{
    BeforeValue();
    m_sText += std::to_string(iValue);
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
