// A small writer of JSON text: objects, arrays, strings, numbers and booleans,
// with the commas in their places.
#ifndef VLXFS_JSON_H
#define VLXFS_JSON_H

#include <cstdint>
#include <string>
#include <vector>

namespace vlxfs {

class CJsonWriter {
public:
    CJsonWriter& BeginObject();
    CJsonWriter& EndObject();
    CJsonWriter& BeginArray();
    CJsonWriter& EndArray();
    // The key of the next member of an object.
    CJsonWriter& Key(const char* pszKey);
    CJsonWriter& String(const std::wstring& sValue);
    CJsonWriter& String(const std::string& sUtf8);
    CJsonWriter& Number(std::uint64_t uValue);
    CJsonWriter& Integer(std::int64_t iValue);
    CJsonWriter& Bool(bool bValue);
    CJsonWriter& Null();

    // The text, with a final newline.
    std::string Text() const { return m_sText + "\n"; }

private:
    void BeforeValue();
    // An object or an array: its opening or closing bracket.
    CJsonWriter& OpenScope(char cOpening);
    CJsonWriter& CloseScope(char cClosing);

    std::string m_sText;
    std::vector<bool> m_firstInScope; // per open scope: nothing written yet
    bool m_bAfterKey{false};
};

} // namespace vlxfs

#endif
