#include "platform/PathsMime.h"

#include "platform/EntryText.h"

#include <QMimeData>

namespace tessaryn {

QMimeData* MimeForPaths(const std::vector<std::string_view>& entries) {
    QString text;
    QByteArray bytes;
    QByteArray urls;
    for (std::size_t each = 0; each < entries.size(); ++each) {
        const std::string_view entry = entries[each];
        const QByteArray raw(entry.data(), static_cast<qsizetype>(entry.size()));
        if (each > 0) {
            text += QLatin1Char('\n');
            bytes += '\n';
        }
        text += DisplayText(entry);
        bytes += raw;
        // A list of URLs ends each line with CR LF; only an absolute path is a file's URL.
        if (entry.starts_with('/')) {
            urls += "file://" + raw.toPercentEncoding("/") + "\r\n";
        }
    }
    auto* mime = new QMimeData;
    mime->setText(text);
    if (!urls.isEmpty()) {
        mime->setData(QStringLiteral("text/uri-list"), urls);
    }
    mime->setData(QLatin1String(kEntryBytesFormat), bytes);
    return mime;
}

} // namespace tessaryn
