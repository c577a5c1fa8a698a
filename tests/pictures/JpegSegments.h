#pragma once

// JPEG marker segments written byte by byte, for picture files that carry
// metadata: placed straight after a JPEG's start marker.

#include <QByteArray>

#include <vector>

namespace kv::test {

inline void appendBigEndian16(QByteArray& bytes, int value)
{
    bytes.append(static_cast<char>((value >> 8) & 0xFF));
    bytes.append(static_cast<char>(value & 0xFF));
}

inline void appendLittleEndian16(QByteArray& bytes, int value)
{
    bytes.append(static_cast<char>(value & 0xFF));
    bytes.append(static_cast<char>((value >> 8) & 0xFF));
}

inline void appendLittleEndian32(QByteArray& bytes, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
}

inline QByteArray segment(int marker, const QByteArray& payload)
{
    QByteArray bytes;
    bytes.append(char(0xFF));
    bytes.append(static_cast<char>(marker));
    appendBigEndian16(bytes, static_cast<int>(payload.size()) + 2);
    return bytes + payload;
}

struct Dataset {
    int record;
    int number;
    QByteArray data;
};

// A "Photoshop 3.0" APP13 segment holding one IPTC resource (0x0404).
inline QByteArray iptcSegment(const std::vector<Dataset>& datasets)
{
    QByteArray iptc;
    for (const auto& dataset : datasets) {
        iptc.append(char(0x1C));
        iptc.append(static_cast<char>(dataset.record));
        iptc.append(static_cast<char>(dataset.number));
        appendBigEndian16(iptc, static_cast<int>(dataset.data.size()));
        iptc.append(dataset.data);
    }
    QByteArray resource("8BIM", 4);
    appendBigEndian16(resource, 0x0404);
    resource.append(QByteArray(2, '\0'));  // empty name, padded
    resource.append(static_cast<char>((iptc.size() >> 24) & 0xFF));
    resource.append(static_cast<char>((iptc.size() >> 16) & 0xFF));
    appendBigEndian16(resource, static_cast<int>(iptc.size()));
    resource.append(iptc);
    if (resource.size() % 2)
        resource.append('\0');
    return segment(0xED, QByteArray("Photoshop 3.0\0", 14) + resource);
}

// The JPEG bytes with the segments placed straight after the start marker.
inline QByteArray withSegments(const QByteArray& jpeg, const QByteArray& segments)
{
    return jpeg.left(2) + segments + jpeg.mid(2);
}

}  // namespace kv::test
