#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>

namespace kv::legacy {

// Text of the legacy table files is stored in the code page their header
// names (a DOS or Windows code page number such as 437, 850 or 1252). This
// turns those bytes into Unicode with the system's iconv.
class CodePageDecoder {
public:
    // Nothing when the system does not know the code page.
    static std::unique_ptr<CodePageDecoder> forCodePage(int codePage);

    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    int codePage() const { return m_codePage; }

    // The text of the bytes. A byte or sequence the code page does not
    // define becomes U+FFFD, and lost (when given) is set.
    QString decode(const char* data, qsizetype size, bool* lost = nullptr) const;
    QString decode(const QByteArray& bytes, bool* lost = nullptr) const
    {
        return decode(bytes.constData(), bytes.size(), lost);
    }

private:
    CodePageDecoder(int codePage, void* converter);
    QString decodeMultiByte(const char* data, qsizetype size, bool* lost) const;

    int m_codePage;
    void* m_converter;  // iconv_t, for code pages of more than one byte a character
    // Single-byte code pages: each byte's character (0xFFFF: not defined).
    bool m_singleByte = false;
    std::array<char16_t, 256> m_table{};
};

}  // namespace kv::legacy
