#include "platform/EntryText.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>

namespace tessaryn {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five unassigned codes stay as the
// C1 controls Latin-1 gives them.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString FromWindows1252(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        *out++ = (code >= 0x80 && code <= 0x9F) ? QChar(kWindows1252High[code - 0x80u])
                                                : QChar(static_cast<char16_t>(code));
    }
    return text;
}

// The UTF-8 text of the bytes, or nothing when they are not valid UTF-8.
std::optional<QString> FromUtf8(std::string_view bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) {
        return std::nullopt;
    }
    return text;
}

// The bytes from `from` on, moved past the continuation bytes of a UTF-8 sequence cut there.
std::string_view FromCharacterStart(std::string_view bytes, std::size_t from) {
    for (int step = 0; step < 3 && from < bytes.size() &&
                       (static_cast<unsigned char>(bytes[from]) & 0xC0) == 0x80;
         ++step) {
        ++from;
    }
    return bytes.substr(from);
}

// Enough of a path's end to tell UTF-8 from Windows-1252 as DisplayText would for the whole of
// any real path, which is never longer.
constexpr std::size_t kJudgedBytes = 4096;

} // namespace

QString DisplayText(std::string_view bytes) {
    if (auto text = FromUtf8(bytes)) {
        return *std::move(text);
    }
    return FromWindows1252(bytes);
}

QString DisplayPathEnd(std::string_view bytes, std::size_t maxBytes) {
    if (bytes.size() <= maxBytes) {
        return DisplayText(bytes);
    }
    const std::size_t judgedFrom = bytes.size() - std::min(bytes.size(), kJudgedBytes);
    const bool utf8 = FromUtf8(FromCharacterStart(bytes, judgedFrom)).has_value();
    const std::size_t keptFrom = bytes.size() - maxBytes;
    const std::string_view kept =
        utf8 ? FromCharacterStart(bytes, keptFrom) : bytes.substr(keptFrom);
    return QChar(0x2026) + (utf8 ? *FromUtf8(kept) : FromWindows1252(kept));
}

QString QtPath(std::string_view bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string PathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace tessaryn
