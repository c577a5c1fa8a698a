/*
 * Decodes legacy table text from a numbered code page into a QString through one iconv converter
 * to UTF-32LE held by each decoder. forCodePage probes all 256 bytes once: if every byte converts
 * alone, their characters go into a table and decode maps each byte directly; if some byte only
 * starts a sequence, decode hands the bytes to decodeMultiByte, which runs the converter and puts
 * U+FFFD in place of what it cannot read. The converter keeps state between calls, so every use
 * resets it first.
 */
#include "legacy/CodePage.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace kv::legacy {

namespace {

// Marks a byte without a character in the table; table entries are kept below 0xFFFF, so no real
// character takes this value.
constexpr char16_t kUndefined = 0xFFFF;
constexpr char16_t kReplacement = 0xFFFD;

iconv_t handle(void* converter) { return static_cast<iconv_t>(converter); }

char32_t codePointAt(const unsigned char* le)
{
    return char32_t(le[0]) | char32_t(le[1]) << 8 | char32_t(le[2]) << 16 | char32_t(le[3]) << 24;
}

void append(QString& text, char32_t c)
{
    if (c > 0xFFFF) {
        const char32_t pair[] = {c};
        text += QString::fromUcs4(pair, 1);
    } else {
        text += QChar(char16_t(c));
    }
}

}  // namespace

std::unique_ptr<CodePageDecoder> CodePageDecoder::forCodePage(int codePage)
{
    if (codePage <= 0)
        return nullptr;
    const QByteArray name = "CP" + QByteArray::number(codePage);
    iconv_t cd = iconv_open("UTF-32LE", name.constData());
    if (cd == iconv_t(-1))
        return nullptr;
    std::unique_ptr<CodePageDecoder> decoder(new CodePageDecoder(codePage, cd));
    // Each byte on its own: a code page whose every byte stands alone is
    // decoded through a table; one with lead bytes needs the converter.
    decoder->m_singleByte = true;
    for (int b = 0; b < 256; ++b) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in = char(b);
        unsigned char out[8];
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1)) {
            // Output other than exactly one code point counts as undefined.
            const char32_t c = sizeof out - outLeft == 4 ? codePointAt(out) : char32_t(kUndefined);
            decoder->m_table[size_t(b)] = c < 0xFFFF ? char16_t(c) : kUndefined;
        } else if (errno == EINVAL) {
            decoder->m_singleByte = false;
            break;
        } else {
            decoder->m_table[size_t(b)] = kUndefined;
        }
    }
    // Reset so the first decodeMultiByte call does not start from the state the probe left behind.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return decoder;
}

CodePageDecoder::CodePageDecoder(int codePage, void* converter)
    : m_codePage(codePage)
    , m_converter(converter)
{
}

CodePageDecoder::~CodePageDecoder() { iconv_close(handle(m_converter)); }

QString CodePageDecoder::decode(const char* data, qsizetype size, bool* lost) const
{
    if (!m_singleByte)
        return decodeMultiByte(data, size, lost);
    // Every table entry is a single UTF-16 unit, so the text has exactly one unit per byte.
    QString text(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = m_table[static_cast<unsigned char>(data[i])];
        if (c == kUndefined) {
            out[i] = kReplacement;
            if (lost)
                *lost = true;
        } else {
            out[i] = c;
        }
    }
    return text;
}

QString CodePageDecoder::decodeMultiByte(const char* data, qsizetype size, bool* lost) const
{
    iconv_t cd = handle(m_converter);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QString text;
    text.reserve(size);
    // Four bytes of UTF-32 per input byte, plus slack, so that most input fits in one pass.
    std::vector<unsigned char> buffer(size_t(size) * 4 + 16);
    char* in = const_cast<char*>(data);
    size_t inLeft = size_t(size);
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(buffer.data());
        size_t outLeft = buffer.size();
        const size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // errno is saved before append runs, since appending may allocate and change it.
        const int error = errno;
        const size_t produced = buffer.size() - outLeft;
        // Only whole four-byte code points are appended.
        for (size_t i = 0; i + 4 <= produced; i += 4)
            append(text, codePointAt(buffer.data() + i));
        if (done != size_t(-1))
            break;
        // A byte the code page does not define, or a lead byte without its
        // second byte at the end.
        if (error == E2BIG)
            continue;
        text += QChar(kReplacement);
        if (lost)
            *lost = true;
        if (error != EILSEQ)
            break;
        // An undefined byte is skipped alone and the state reset, so decoding goes on with the
        // next byte; an incomplete sequence at the end stops the loop instead.
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return text;
}

}  // namespace kv::legacy
