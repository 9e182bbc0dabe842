#pragma once

// Bounds-checked little-endian reading and writing of binary records.
// Reading past the end throws officecrypto::Error naming `what`.

#include "platform/officecrypto/OfficeCrypto.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>

namespace officecrypto::detail {

class ByteReader
{
public:
    ByteReader(const QByteArray &data, QString what)
        : m_data(data)
        , m_what(std::move(what))
    { }

    qsizetype position() const { return m_position; }
    qsizetype remaining() const { return m_data.size() - m_position; }

    quint16 u16()
    {
        need(2);
        const quint16 v
            = quint16(quint8(m_data[m_position]) | (quint8(m_data[m_position + 1]) << 8));
        m_position += 2;
        return v;
    }
    quint32 u32()
    {
        need(4);
        quint32 v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | quint8(m_data[m_position + i]);
        m_position += 4;
        return v;
    }
    quint64 u64()
    {
        const quint64 low = u32();
        const quint64 high = u32();
        return low | (high << 32);
    }
    QByteArray bytes(qsizetype count)
    {
        if (count < 0)
            throw Error(truncatedText(), m_what);
        need(count);
        QByteArray out = m_data.mid(m_position, count);
        m_position += count;
        return out;
    }
    void skip(qsizetype count)
    {
        if (count < 0)
            throw Error(truncatedText(), m_what);
        need(count);
        m_position += count;
    }

    static QString truncatedText() { return QStringLiteral("文件已损坏：加密信息不完整。"); }

private:
    void need(qsizetype count) const
    {
        if (count > remaining())
            throw Error(truncatedText(), m_what);
    }

    const QByteArray &m_data;
    QString m_what;
    qsizetype m_position = 0;
};

inline void appendU16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

inline void appendU32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

inline void appendU64(QByteArray &out, quint64 v)
{
    appendU32(out, quint32(v & 0xffffffffu));
    appendU32(out, quint32(v >> 32));
}

inline quint32 readU32(const char *p)
{
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8) | (quint32(quint8(p[2])) << 16)
        | (quint32(quint8(p[3])) << 24);
}

} // namespace officecrypto::detail
