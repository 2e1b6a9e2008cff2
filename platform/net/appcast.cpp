/*
 * Picks the highest-versioned item from an appcast feed and compares dotted version strings.
 * newestRelease streams the XML once, fills a release from each item's enclosure attributes and
 * child elements, and keeps it only when compareVersions ranks it above the best so far. A parse
 * error anywhere discards every result.
 */
#include "platform/net/appcast.h"

#include <QXmlStreamReader>
#include <cctype>
#include <vector>

namespace orbiscape {

namespace {
struct VersionPart {
    long number = 0;
    std::string suffix;
};

std::vector<VersionPart> splitVersion(const std::string& text) {
    std::vector<VersionPart> parts;
    size_t i = 0;
    while (i < text.size()) {
        VersionPart part;
        // Digits stop being read once the number reaches 100000000, so "1234567890" gives
        // 123456789 with suffix "0"; everything up to the next dot is suffix, as "-beta" in
        // "0-beta".
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && part.number < 100000000)
            part.number = part.number * 10 + (text[i++] - '0');
        while (i < text.size() && text[i] != '.') part.suffix += text[i++];
        ++i;
        parts.push_back(part);
    }
    return parts;
}
}  // namespace

int compareVersions(const std::string& a, const std::string& b) {
    auto pa = splitVersion(a), pb = splitVersion(b);
    size_t n = std::max(pa.size(), pb.size());
    // Padding with empty parts makes "1.0" equal "1" and "1.0.1" greater than "1".
    pa.resize(n);
    pb.resize(n);
    for (size_t i = 0; i < n; ++i) {
        if (pa[i].number != pb[i].number) return pa[i].number < pb[i].number ? -1 : 1;
        if (pa[i].suffix != pb[i].suffix) {
            // An empty suffix beats any other, so "2.0" > "2.0-beta"; two suffixes compare as
            // bytes.
            if (pa[i].suffix.empty()) return 1;
            if (pb[i].suffix.empty()) return -1;
            return pa[i].suffix < pb[i].suffix ? -1 : 1;
        }
    }
    return 0;
}

namespace {

// A feed's text cut before it is compared or shown: a huge one would cost
// seconds and fill the screen.
std::string cut(const QString& text, int limit) { return text.trimmed().left(limit).trimmed().toStdString(); }

std::string address(const QString& text) {
    const QString trimmed = text.trimmed();
    // A too-long address becomes empty, so a later link element can still fill the url.
    return trimmed.size() <= kMaxReleaseUrlLength ? trimmed.toStdString() : std::string();
}

}  // namespace

std::optional<AppcastRelease> newestRelease(const std::string& xml) {
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    std::optional<AppcastRelease> best;
    AppcastRelease item;
    bool inItem = false;
    auto finishItem = [&] {
        // Only a strictly higher version replaces the best, so of two equal versions the first
        // item wins; an item without a version is ignored.
        if (!item.version.empty() && (!best || compareVersions(item.version, best->version) > 0)) best = item;
    };
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringView name = reader.name();
            if (name == u"item") {
                inItem = true;
                item = {};
            } else if (inItem && name == u"enclosure") {
                for (const auto& attr : reader.attributes()) {
                    // An enclosure's version yields to one already read, while a later version
                    // element overwrites it.
                    if (attr.name() == u"version" && item.version.empty())
                        item.version = cut(attr.value().toString(), kMaxVersionLength);
                    if (attr.name() == u"url" && item.url.empty()) item.url = address(attr.value().toString());
                }
            } else if (inItem && name == u"version") {
                item.version = cut(reader.readElementText(), kMaxVersionLength);
            } else if (inItem && name == u"title") {
                item.title = cut(reader.readElementText(), kMaxTitleLength);
            } else if (inItem && name == u"link" && item.url.empty()) {
                item.url = address(reader.readElementText());
            }
        } else if (reader.isEndElement() && reader.name() == u"item") {
            finishItem();
            inItem = false;
        }
    }
    if (reader.hasError()) return std::nullopt;
    return best;
}

}  // namespace orbiscape
