/*
 * Finds and reads the XML parts of a zip package by following its relationship parts. open is the
 * way in and gives nothing when the archive cannot be opened. A lookup runs from packagePart or
 * relatedPart to relationships, which reads the source's ".rels" part through readXml and turns
 * internal targets into part names with resolve. That part is read and parsed again on each call,
 * so code with many lookups for one source should keep the map.
 */
#include "opcpackage.h"

#include <vector>

namespace mdfmt {

OpcPackage::OpcPackage(std::unique_ptr<ZipArchiveReader> archive)
    : m_archive(std::move(archive))
{
}

std::unique_ptr<OpcPackage> OpcPackage::open(std::string bytes)
{
    auto archive = ZipArchiveReader::open(std::move(bytes));
    if (!archive)
        return nullptr;
    return std::unique_ptr<OpcPackage>(new OpcPackage(std::move(archive)));
}

namespace {

// Gives -1 for a character that is no hex digit, by which percentDecoded tells an escape from a
// plain '%'.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Relationship targets are URIs: "%20" in a target is a space in the part's name.
std::string percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the '%'; anything else is kept as it stands, so
        // "a%20b" becomes "a b" and "5%" stays "5%".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace

// Joins the target to the source's folder and removes "." and ".." segments: from
// "word/document.xml", "../media/a%20b.png" gives "media/a b.png". Decoding comes before the
// split, so an encoded slash or dot acts as path syntax too.
std::string OpcPackage::resolve(std::string_view sourcePart, std::string_view encodedTarget)
{
    const std::string decoded = percentDecoded(encodedTarget);
    const std::string_view target = decoded;
    std::string combined;
    // A leading slash means the package root; the source's folder is ignored and the slash
    // dropped, as the names built here have none.
    if (!target.empty() && target.front() == '/') {
        combined = std::string(target.substr(1));
    } else {
        const std::size_t slash = sourcePart.rfind('/');
        if (slash != std::string_view::npos)
            combined = std::string(sourcePart.substr(0, slash + 1));
        combined.append(target);
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= combined.size()) {
        std::size_t end = combined.find('/', start);
        if (end == std::string::npos)
            end = combined.size();
        const std::string segment = combined.substr(start, end - start);
        if (segment == "..") {
            // A target that climbs above the root gives an empty name, which relatedPart skips and
            // readXml turns down.
            if (segments.empty())
                return {};
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string resolved;
    for (const std::string& segment : segments) {
        if (!resolved.empty())
            resolved.push_back('/');
        resolved.append(segment);
    }
    return resolved;
}

// Maps each Id to its type and resolved target. A source without a readable ".rels" part gives an
// empty map, the same as one that has no relationships.
std::map<std::string, OpcPackage::Relationship> OpcPackage::relationships(const std::string& source)
{
    // "word/document.xml" keeps its relationships in "word/_rels/document.xml.rels", the
    // package its own in "_rels/.rels".
    std::string relsName;
    const std::size_t slash = source.rfind('/');
    if (slash == std::string::npos)
        relsName = "_rels/" + source + ".rels";
    else
        relsName = source.substr(0, slash + 1) + "_rels/" + source.substr(slash + 1) + ".rels";

    std::map<std::string, Relationship> result;
    const auto rels = readXml(relsName);
    if (!rels)
        return result;
    for (pugi::xml_node node = rels->root().first_child(); node; node = node.next_sibling()) {
        if (!XmlPart::is(node, "Relationship"))
            continue;
        const std::string id = XmlPart::attribute(node, "Id").value();
        // The first of several entries with the same Id wins, and an entry without one is dropped.
        if (id.empty() || result.count(id))
            continue;
        Relationship relationship;
        relationship.type = XmlPart::attribute(node, "Type").value();
        const std::string_view mode = XmlPart::attribute(node, "TargetMode").value();
        // An external relationship stays in the map with its type but an empty target, so that it
        // is never taken for a part.
        if (mode != "External")
            relationship.target = resolve(source, XmlPart::attribute(node, "Target").value());
        result.emplace(id, std::move(relationship));
    }
    return result;
}

// Compares only the end of the type, because the Transitional and Strict forms of Office Open XML
// begin these URIs differently. Among several matches the first Id in string order wins, so
// "rId10" comes before "rId2".
std::string OpcPackage::relatedPart(const std::string& source, std::string_view typeSuffix)
{
    for (const auto& [id, relationship] : relationships(source)) {
        const std::string_view type = relationship.type;
        // The size is tested first, as the subtraction in substr would wrap for a type shorter
        // than the suffix.
        if (!relationship.target.empty() && type.size() >= typeSuffix.size()
            && type.substr(type.size() - typeSuffix.size()) == typeSuffix)
            return relationship.target;
    }
    return {};
}

std::string OpcPackage::packagePart(std::string_view typeSuffix, std::string_view fallback)
{
    // The empty source stands for the package itself and leads to "_rels/.rels".
    const std::string part = relatedPart(std::string(), typeSuffix);
    return part.empty() ? std::string(fallback) : part;
}

std::unique_ptr<XmlPart> OpcPackage::readXml(const std::string& name)
{
    if (name.empty())
        return nullptr;
    const auto bytes = m_archive->read(name);
    if (!bytes)
        return nullptr;
    auto part = XmlPart::parse(*bytes);
    // Null alone does not tell a part that could not be read from one that is not valid XML;
    // m_failed is set here only for the second.
    if (!part)
        m_failed = true;
    return part;
}

} // namespace mdfmt
