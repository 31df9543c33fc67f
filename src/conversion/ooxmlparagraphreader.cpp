/*
 * Reads a word-processing package into plain text with font sizes in one forward pass. The package
 * yields the main part and, where present, the styles part; the walker indexes the styles first,
 * because paragraphs and runs look their sizes up there. It then goes from body to paragraphs to
 * runs and appends to a single text. A paragraph's size is worked out before its runs are visited
 * and kept in a member, where each run finds it as a fallback.
 */
#include "ooxmlparagraphreader.h"

#include "conversion/mdfmt/opcpackage.h"

#include <charconv>
#include <map>
#include <string>

using mdfmt::OpcPackage;
using mdfmt::XmlPart;

namespace OoxmlParagraphReader {

namespace {

// A bound for style chains that loop.
constexpr int maxStyleChain = 16;

const QChar lineSeparator(0x2028);

// A size in half-points ("w:sz"); none when absent or not a positive whole number.
std::optional<int> halfPoints(const pugi::xml_node& rPr)
{
    // The whole value has to be digits: "24" gives 24, while "24.5" stops the parser at the point
    // and counts as no size. A number too big for int sets the error and is dropped as well.
    const pugi::xml_node sz = XmlPart::child(rPr, "sz");
    if (!sz)
        return std::nullopt;
    const std::string_view text = XmlPart::attribute(sz, "val").value();
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

// A style as far as font size needs it: an empty basedOn ends the chain, and an empty size means
// that the style sets none itself and the one it is based on decides.
struct Style {
    std::string basedOn;
    std::optional<int> size;
};

// Used once and in order: construct it with the styles, call body(), then take result(), which
// moves the text out and so needs an rvalue.
class Walker {
public:
    explicit Walker(const XmlPart* styles)
    {
        // Without a styles part the lookups find nothing, and only sizes set directly on runs are
        // known.
        if (styles)
            readStyles(styles->root());
    }

    // Every paragraph of the body in document order, those in table cells and content
    // controls too, however deeply they nest.
    void body(const pugi::xml_node& container)
    {
        const auto enter = [](const pugi::xml_node& node) {
            return XmlPart::is(node, "tbl") || XmlPart::is(node, "tr") || XmlPart::is(node, "tc")
                || XmlPart::is(node, "sdt") || XmlPart::is(node, "sdtContent") || XmlPart::is(node, "customXml");
        };
        XmlPart::walk(container, enter, [this](const pugi::xml_node& node) {
            if (XmlPart::is(node, "p"))
                paragraph(node);
            return true;
        });
    }

    AttributedText result() && { return std::move(m_text); }

private:
    void readStyles(const pugi::xml_node& root)
    {
        for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
            if (XmlPart::is(node, "docDefaults")) {
                // Only stored here; sizes are resolved after all styles are read, so the order of
                // elements in the part does not matter.
                m_defaultSize = halfPoints(XmlPart::child(XmlPart::child(node, "rPrDefault"), "rPr"));
                continue;
            }
            if (!XmlPart::is(node, "style"))
                continue;
            const std::string id = XmlPart::attribute(node, "styleId").value();
            // A style without an id cannot be referred to, and of two with the same id the first
            // one stays.
            if (id.empty() || m_styles.count(id))
                continue;
            Style style;
            style.basedOn = XmlPart::attribute(XmlPart::child(node, "basedOn"), "val").value();
            style.size = halfPoints(XmlPart::child(node, "rPr"));
            const std::string_view type = XmlPart::attribute(node, "type").value();
            const std::string_view isDefault = XmlPart::attribute(node, "default").value();
            // Character and table styles can be marked as default too, so the type is checked. The
            // first default paragraph style wins.
            if (type == "paragraph" && (isDefault == "1" || isDefault == "true" || isDefault == "on")
                && m_defaultParagraphStyle.empty())
                m_defaultParagraphStyle = id;
            m_styles.emplace(id, std::move(style));
        }
    }

    // The first size along a style and the styles it is based on.
    std::optional<int> styleSize(const std::string& id) const
    {
        // For example, a style without a size based on one with size 24 gives 24. An empty id
        // skips the loop and gives nothing, which run() relies on for runs that name no character
        // style. A style based on itself stops after 16 steps.
        std::string current = id;
        for (int step = 0; step < maxStyleChain && !current.empty(); ++step) {
            const auto found = m_styles.find(current);
            if (found == m_styles.end())
                return std::nullopt;
            if (found->second.size)
                return found->second.size;
            current = found->second.basedOn;
        }
        return std::nullopt;
    }

    void paragraph(const pugi::xml_node& node)
    {
        const pugi::xml_node pStyle = XmlPart::child(XmlPart::child(node, "pPr"), "pStyle");
        std::string style = XmlPart::attribute(pStyle, "val").value();
        // Only a paragraph that names no style takes the default one; a name that is not in the
        // styles part goes on to the document defaults below.
        if (style.empty())
            style = m_defaultParagraphStyle;
        m_paragraphSize = styleSize(style);
        if (!m_paragraphSize)
            m_paragraphSize = m_defaultSize;
        // The paragraph's size must be set by now, since run() reads it; otherwise runs would take
        // the size of the paragraph before.
        runs(node);
        // Added for empty paragraphs too, so each keeps its line. The line end carries no size.
        m_text.append(QStringLiteral("\n"), std::nullopt);
    }

    // The runs of a paragraph, also inside links, insertions, fields and content controls;
    // deleted and moved-away text is left out.
    void runs(const pugi::xml_node& paragraph)
    {
        const auto enter = [](const pugi::xml_node& node) {
            return XmlPart::is(node, "sdt") || XmlPart::is(node, "sdtContent") || XmlPart::is(node, "hyperlink")
                || XmlPart::is(node, "ins") || XmlPart::is(node, "smartTag") || XmlPart::is(node, "customXml")
                || XmlPart::is(node, "fldSimple") || XmlPart::is(node, "moveTo");
        };
        XmlPart::walk(paragraph, enter, [this](const pugi::xml_node& node) {
            if (XmlPart::is(node, "r"))
                run(node);
            return true;
        });
    }

    void run(const pugi::xml_node& node)
    {
        const pugi::xml_node rPr = XmlPart::child(node, "rPr");
        // The nearest setting wins, so the order of these lookups matters: the run itself, its
        // character style, then the paragraph's size, which already includes the document
        // defaults.
        std::optional<int> size = halfPoints(rPr);
        if (!size)
            size = styleSize(XmlPart::attribute(XmlPart::child(rPr, "rStyle"), "val").value());
        if (!size)
            size = m_paragraphSize;
        // Dividing by 2.0 keeps half points: 25 becomes 12.5. With no size known, the text goes in
        // without one.
        const std::optional<double> points = size ? std::optional<double>(*size / 2.0) : std::nullopt;

        QString text;
        for (pugi::xml_node part = node.first_child(); part; part = part.next_sibling()) {
            if (XmlPart::is(part, "t")) {
                const std::string value = XmlPart::text(part);
                text += QString::fromUtf8(value.data(), qsizetype(value.size()));
            } else if (XmlPart::is(part, "tab") || XmlPart::is(part, "ptab")) {
                text += u'\t';
            } else if (XmlPart::is(part, "br") || XmlPart::is(part, "cr")) {
                // The type of the break is not looked at, so a page or column break becomes a line
                // separator too.
                text += lineSeparator;
            } else if (XmlPart::is(part, "noBreakHyphen")) {
                text += QChar(0x2011);
            }
        }
        m_text.append(text, points);
    }

    std::map<std::string, Style> m_styles;
    std::string m_defaultParagraphStyle;
    std::optional<int> m_defaultSize;
    std::optional<int> m_paragraphSize;
    AttributedText m_text;
};

} // namespace

std::optional<AttributedText> read(const QByteArray& bytes)
{
    try {
        auto package = OpcPackage::open(std::string(bytes.constData(), std::size_t(bytes.size())));
        if (!package)
            return std::nullopt;
        const std::string mainPart = package->packagePart("/officeDocument", "word/document.xml");
        const auto document = package->readXml(mainPart);
        // The root element tells a word-processing document from another kind of package.
        if (!document || !XmlPart::is(document->root(), "document"))
            return std::nullopt;
        const auto styles = package->readXml(package->relatedPart(mainPart, "/styles"));
        // Asked after both reads: a missing styles part is accepted, but a failure the package has
        // recorded refuses the whole file instead of giving text with wrong sizes.
        if (package->failed())
            return std::nullopt;
        Walker walker(styles.get());
        walker.body(XmlPart::child(document->root(), "body"));
        return std::move(walker).result();
    } catch (...) {
        // Out of memory while reading: no document.
        return std::nullopt;
    }
}

} // namespace OoxmlParagraphReader
