/*
 * Holds the built-in editor themes and converts a theme to and from JSON. One builder function per
 * theme fills in a complete record; the first call of all() runs the builders and keeps the
 * results in a static list for the rest of the program. The named accessors pick from that list by
 * position through BuiltinIndex, while byId searches it by id and falls back to the default theme.
 * Callers get references into the shared list, not copies of their own. Themes read by fromJson
 * are separate values and never join the list.
 */
#include "editortemplate.h"

#include <QStringList>

#include "foundation/textrules.h"

using namespace Qt::StringLiterals;

namespace {

// The designated initialisers in this and the other builders must follow the order in which the
// members are declared, or the code does not compile. The light palette uses #0A84FF for accent,
// link and cursor; the dark one keeps it for accent and cursor but gives links #64D2FF. Nothing
// ties equal values together, so a new accent has to be entered in each place.
EditorTemplate makeNeutral()
{
    return EditorTemplate{
        .id = u"neutral"_s,
        .name = u"Neutral"_s,
        .description = u"Classic word-processor style — macOS system look with clean typography"_s,
        .colors =
            TemplateColors{
                .background = u"#FFFFFF"_s,
                .text = u"#1D1D1F"_s,
                .accent = u"#0A84FF"_s,
                .heading1 = u"#1D1D1F"_s,
                .heading2 = u"#1D1D1F"_s,
                .heading3 = u"#3A3A3C"_s,
                .heading4 = u"#48484A"_s,
                .code = u"#1D1D1F"_s,
                .codeBackground = u"#F2F2F7"_s,
                .link = u"#0A84FF"_s,
                .comment = u"#8E8E93"_s,
                .blockquote = u"#48484A"_s,
                .blockquoteBorder = u"#D1D1D6"_s,
                .selection = u"#B3D7FF"_s,
                .cursor = u"#0A84FF"_s,
                .codeKeyword = u"#9B2393"_s,
                .codeString = u"#C41A16"_s,
                .codeNumber = u"#1C00CF"_s,
                .codeFunction = u"#326D74"_s,
            },
        .darkColors =
            TemplateColors{
                .background = u"#1E1E1E"_s,
                .text = u"#F5F5F7"_s,
                .accent = u"#0A84FF"_s,
                .heading1 = u"#FFFFFF"_s,
                .heading2 = u"#F5F5F7"_s,
                .heading3 = u"#D1D1D6"_s,
                .heading4 = u"#AEAEB2"_s,
                .code = u"#F5F5F7"_s,
                .codeBackground = u"#2C2C2E"_s,
                .link = u"#64D2FF"_s,
                .comment = u"#8E8E93"_s,
                .blockquote = u"#C7C7CC"_s,
                .blockquoteBorder = u"#48484A"_s,
                .selection = u"#264F78"_s,
                .cursor = u"#0A84FF"_s,
                .codeKeyword = u"#FF7AB2"_s,
                .codeString = u"#FF8170"_s,
                .codeNumber = u"#A8C8FA"_s,
                .codeFunction = u"#5DD8FF"_s,
            },
        .fonts =
            TemplateFonts{
                .editorFont = u"HelveticaNeue"_s,
                .editorFontSize = 14.0,
                .headingFont = u"HelveticaNeue-Bold"_s,
                .codeFont = u"SF Mono"_s,
                .lineSpacing = 1.5,
                .paragraphSpacing = 12.0,
                .fallbackFamilies = QStringList{u"Calibri"_s, u"Helvetica Neue"_s, u"Avenir Next"_s, u"Helvetica"_s,
                                                u"Lucida Grande"_s},
            },
        .spacing =
            TemplateSpacing{
                .topMargin = 40.0, .bottomMargin = 40.0, .leftMargin = 80.0, .rightMargin = 80.0, .lineHeight = 1.5},
    };
}

// The palette is dark already and there is no second one, so darkColors is empty and toJson leaves
// its key out. The editor and code fonts are the same, which leaves colour to set code apart: it
// shares #F08C49 with the accent and the first heading. The second heading, quote border and
// cursor share #8FDBA3.
EditorTemplate makeTerminal()
{
    return EditorTemplate{
        .id = u"terminal"_s,
        .name = u"Terminal"_s,
        .description = u"CLI-inspired writing surface for technical notes and docs"_s,
        .colors =
            TemplateColors{
                .background = u"#111713"_s,
                .text = u"#CFE7D1"_s,
                .accent = u"#F08C49"_s,
                .heading1 = u"#F08C49"_s,
                .heading2 = u"#8FDBA3"_s,
                .heading3 = u"#7AB8FF"_s,
                .heading4 = u"#74C69D"_s,
                .code = u"#F08C49"_s,
                .codeBackground = u"#171D1A"_s,
                .link = u"#7AB8FF"_s,
                .comment = u"#7E8A80"_s,
                .blockquote = u"#A4B0A6"_s,
                .blockquoteBorder = u"#8FDBA3"_s,
                .selection = u"#22352A"_s,
                .cursor = u"#8FDBA3"_s,
                .codeKeyword = u"#FF79C6"_s,
                .codeString = u"#F1FA8C"_s,
                .codeNumber = u"#BD93F9"_s,
                .codeFunction = u"#50FA7B"_s,
            },
        .darkColors = std::nullopt,
        .fonts =
            TemplateFonts{
                .editorFont = u"Menlo-Regular"_s,
                .editorFontSize = 13.0,
                .headingFont = u"Menlo-Bold"_s,
                .codeFont = u"Menlo-Regular"_s,
                .lineSpacing = 1.6,
                .paragraphSpacing = 12.0,
                .fallbackFamilies = QStringList{u"Menlo"_s, u"Monaco"_s, u"Courier"_s},
            },
        .spacing =
            TemplateSpacing{
                .topMargin = 40.0, .bottomMargin = 40.0, .leftMargin = 60.0, .rightMargin = 60.0, .lineHeight = 1.6},
    };
}

// The two palettes do not pair their colours alike. In the dark one, accent, code, quote border
// and cursor are all #D4A373; in the light one only accent and cursor match (#9A6C3A), while code
// and quote border have values of their own. A change to one palette therefore cannot be copied to
// the other field by field.
EditorTemplate makeBook()
{
    return EditorTemplate{
        .id = u"book"_s,
        .name = u"Book"_s,
        .description = u"Editorial longform theme for calm reading and writing"_s,
        .colors =
            TemplateColors{
                .background = u"#F6EFE3"_s,
                .text = u"#43362A"_s,
                .accent = u"#9A6C3A"_s,
                .heading1 = u"#2E241C"_s,
                .heading2 = u"#43362A"_s,
                .heading3 = u"#685646"_s,
                .heading4 = u"#8C7765"_s,
                .code = u"#6B4E3D"_s,
                .codeBackground = u"#EFE4D3"_s,
                .link = u"#3A6EA5"_s,
                .comment = u"#958577"_s,
                .blockquote = u"#6D5C4D"_s,
                .blockquoteBorder = u"#C9AE8A"_s,
                .selection = u"#E6D7C3"_s,
                .cursor = u"#9A6C3A"_s,
                .codeKeyword = u"#A03060"_s,
                .codeString = u"#3A6EA5"_s,
                .codeNumber = u"#5C7A2E"_s,
                .codeFunction = u"#8B5A00"_s,
            },
        .darkColors =
            TemplateColors{
                .background = u"#211C17"_s,
                .text = u"#ECE2D5"_s,
                .accent = u"#D4A373"_s,
                .heading1 = u"#FFF7EE"_s,
                .heading2 = u"#ECE2D5"_s,
                .heading3 = u"#D8C7B4"_s,
                .heading4 = u"#BFAE9C"_s,
                .code = u"#D4A373"_s,
                .codeBackground = u"#2B241E"_s,
                .link = u"#8DB4D9"_s,
                .comment = u"#9A8B7B"_s,
                .blockquote = u"#D0C0B0"_s,
                .blockquoteBorder = u"#D4A373"_s,
                .selection = u"#3B3229"_s,
                .cursor = u"#D4A373"_s,
                .codeKeyword = u"#E8A0BD"_s,
                .codeString = u"#9DC8E8"_s,
                .codeNumber = u"#B8D880"_s,
                .codeFunction = u"#F0C878"_s,
            },
        .fonts =
            TemplateFonts{
                .editorFont = u"Georgia"_s,
                .editorFontSize = 16.0,
                .headingFont = u"Georgia-Bold"_s,
                .codeFont = u"Menlo-Regular"_s,
                .lineSpacing = 1.8,
                .paragraphSpacing = 16.0,
                .fallbackFamilies = QStringList{u"Georgia"_s, u"Times New Roman"_s, u"Charter"_s, u"Palatino"_s},
            },
        .spacing =
            TemplateSpacing{
                .topMargin = 60.0, .bottomMargin = 60.0, .leftMargin = 80.0, .rightMargin = 80.0, .lineHeight = 1.8},
    };
}

// This is the theme defaultTemplate returns, so edits here also change what byId gives for an
// unknown id. Apart from the editor font size (14 against 13), its fonts and spacing equal those
// of makeTerminal, but they are written out separately and can drift apart. Like that theme it is
// dark already and has no dark palette.
EditorTemplate makeCoder()
{
    return EditorTemplate{
        .id = u"coder"_s,
        .name = u"Coder"_s,
        .description = u"Technical writing theme with modern editor contrast"_s,
        .colors =
            TemplateColors{
                .background = u"#1E1E1E"_s,
                .text = u"#D4D4D4"_s,
                .accent = u"#007ACC"_s,
                .heading1 = u"#569CD6"_s,
                .heading2 = u"#4EC9B0"_s,
                .heading3 = u"#9CDCFE"_s,
                .heading4 = u"#CE9178"_s,
                .code = u"#D4D4D4"_s,
                .codeBackground = u"#252526"_s,
                .link = u"#3794FF"_s,
                .comment = u"#6A9955"_s,
                .blockquote = u"#808080"_s,
                .blockquoteBorder = u"#007ACC"_s,
                .selection = u"#264F78"_s,
                .cursor = u"#AEAFAD"_s,
                .codeKeyword = u"#C586C0"_s,
                .codeString = u"#CE9178"_s,
                .codeNumber = u"#B5CEA8"_s,
                .codeFunction = u"#DCDCAA"_s,
            },
        .darkColors = std::nullopt,
        .fonts =
            TemplateFonts{
                .editorFont = u"Menlo-Regular"_s,
                .editorFontSize = 14.0,
                .headingFont = u"Menlo-Bold"_s,
                .codeFont = u"Menlo-Regular"_s,
                .lineSpacing = 1.6,
                .paragraphSpacing = 12.0,
                .fallbackFamilies = QStringList{u"Menlo"_s, u"Monaco"_s, u"Courier"_s},
            },
        .spacing =
            TemplateSpacing{
                .topMargin = 40.0, .bottomMargin = 40.0, .leftMargin = 60.0, .rightMargin = 60.0, .lineHeight = 1.6},
    };
}

// The only built-in theme whose two line values differ: lineSpacing in the fonts is 1.6 and
// lineHeight in the spacing is 1.7. They are independent fields, so changing one leaves the other
// as it is. The editor and heading fonts have the same name, so headings gain no bold face from
// it, and the 19-point size is the largest among the built-in themes.
EditorTemplate makeDiary()
{
    return EditorTemplate{
        .id = u"diary"_s,
        .name = u"Diary"_s,
        .description = u"Warm personal journaling theme with soft editorial tone"_s,
        .colors =
            TemplateColors{
                .background = u"#FFF8F3"_s,
                .text = u"#6C4E45"_s,
                .accent = u"#BB7B64"_s,
                .heading1 = u"#5D4037"_s,
                .heading2 = u"#6C4E45"_s,
                .heading3 = u"#8A6B61"_s,
                .heading4 = u"#A78980"_s,
                .code = u"#8A6B61"_s,
                .codeBackground = u"#FFF2EA"_s,
                .link = u"#6E91BA"_s,
                .comment = u"#9B8981"_s,
                .blockquote = u"#8A6B61"_s,
                .blockquoteBorder = u"#E5C5B8"_s,
                .selection = u"#F6DDD1"_s,
                .cursor = u"#C7836A"_s,
                .codeKeyword = u"#B5446E"_s,
                .codeString = u"#5C7A2E"_s,
                .codeNumber = u"#7558A3"_s,
                .codeFunction = u"#BB7B64"_s,
            },
        .darkColors =
            TemplateColors{
                .background = u"#241D1A"_s,
                .text = u"#F3E5DF"_s,
                .accent = u"#D79A84"_s,
                .heading1 = u"#FFF7F4"_s,
                .heading2 = u"#F3E5DF"_s,
                .heading3 = u"#D9C4BC"_s,
                .heading4 = u"#BCA8A0"_s,
                .code = u"#D9C4BC"_s,
                .codeBackground = u"#302724"_s,
                .link = u"#8CB7E8"_s,
                .comment = u"#9E8D87"_s,
                .blockquote = u"#D7C3BC"_s,
                .blockquoteBorder = u"#D79A84"_s,
                .selection = u"#473834"_s,
                .cursor = u"#D79A84"_s,
                .codeKeyword = u"#F09BB8"_s,
                .codeString = u"#B8D880"_s,
                .codeNumber = u"#C5A9F0"_s,
                .codeFunction = u"#FFCBA0"_s,
            },
        .fonts =
            TemplateFonts{
                .editorFont = u"Rouge Script"_s,
                .editorFontSize = 19.0,
                .headingFont = u"Rouge Script"_s,
                .codeFont = u"Menlo-Regular"_s,
                .lineSpacing = 1.6,
                .paragraphSpacing = 14.0,
                .fallbackFamilies = QStringList{u"Rouge Script"_s, u"Apple Chancery"_s, u"Snell Roundhand"_s,
                                                u"Noteworthy"_s, u"Georgia"_s},
            },
        .spacing =
            TemplateSpacing{
                .topMargin = 50.0, .bottomMargin = 50.0, .leftMargin = 70.0, .rightMargin = 70.0, .lineHeight = 1.7},
    };
}

// Apart from links and the four syntax colours, both palettes consist of pure greys, with red,
// green and blue equal. A tinted value elsewhere would break that rule. The three fonts have three
// different names: CourierPrime for the text, Courier-Bold for headings and Courier for code.
EditorTemplate makeStorybook()
{
    return EditorTemplate{
        .id = u"storybook"_s,
        .name = u"Storybook"_s,
        .description = u"Crisp screenplay-oriented stage for narrative drafting"_s,
        .colors =
            TemplateColors{
                .background = u"#FFFFFF"_s,
                .text = u"#111111"_s,
                .accent = u"#7A7A7A"_s,
                .heading1 = u"#111111"_s,
                .heading2 = u"#222222"_s,
                .heading3 = u"#444444"_s,
                .heading4 = u"#666666"_s,
                .code = u"#111111"_s,
                .codeBackground = u"#F3F3F3"_s,
                .link = u"#4B6B8A"_s,
                .comment = u"#777777"_s,
                .blockquote = u"#555555"_s,
                .blockquoteBorder = u"#CFCFCF"_s,
                .selection = u"#E8E8E8"_s,
                .cursor = u"#111111"_s,
                .codeKeyword = u"#882255"_s,
                .codeString = u"#117733"_s,
                .codeNumber = u"#332288"_s,
                .codeFunction = u"#88507D"_s,
            },
        .darkColors =
            TemplateColors{
                .background = u"#151515"_s,
                .text = u"#F5F5F5"_s,
                .accent = u"#B5B5B5"_s,
                .heading1 = u"#FFFFFF"_s,
                .heading2 = u"#F3F3F3"_s,
                .heading3 = u"#D8D8D8"_s,
                .heading4 = u"#BFBFBF"_s,
                .code = u"#F5F5F5"_s,
                .codeBackground = u"#222222"_s,
                .link = u"#A5C3E1"_s,
                .comment = u"#9B9B9B"_s,
                .blockquote = u"#D0D0D0"_s,
                .blockquoteBorder = u"#5C5C5C"_s,
                .selection = u"#303030"_s,
                .cursor = u"#F5F5F5"_s,
                .codeKeyword = u"#F49AC2"_s,
                .codeString = u"#A0E0A0"_s,
                .codeNumber = u"#B0A0FF"_s,
                .codeFunction = u"#FFD580"_s,
            },
        .fonts =
            TemplateFonts{
                .editorFont = u"CourierPrime"_s,
                .editorFontSize = 15.0,
                .headingFont = u"Courier-Bold"_s,
                .codeFont = u"Courier"_s,
                .lineSpacing = 1.75,
                .paragraphSpacing = 14.0,
                .fallbackFamilies = QStringList{u"Courier Prime"_s, u"Courier New"_s, u"Courier"_s, u"Menlo"_s},
            },
        .spacing =
            TemplateSpacing{
                .topMargin = 56.0, .bottomMargin = 56.0, .leftMargin = 78.0, .rightMargin = 78.0, .lineHeight = 1.75},
    };
}

// The selection colour has eight hex digits where the rest of the palette has six, so code reading
// these strings must accept both lengths. Its first six digits repeat the accent #FF8800, which
// the quote border and the cursor use as well; a new accent means changing all four. One font
// serves text, headings and code.
EditorTemplate makeAmigo()
{
    return EditorTemplate{
        .id = u"amigo"_s,
        .name = u"Amigo"_s,
        .description = u"Retro Commodore-blue writing surface with orange accents"_s,
        .colors =
            TemplateColors{
                .background = u"#0055AA"_s,
                .text = u"#FFFFFF"_s,
                .accent = u"#FF8800"_s,
                .heading1 = u"#FFAA44"_s,
                .heading2 = u"#FFCC88"_s,
                .heading3 = u"#FFE4B5"_s,
                .heading4 = u"#FFFFFF"_s,
                .code = u"#FFDDAA"_s,
                .codeBackground = u"#004488"_s,
                .link = u"#88CCFF"_s,
                .comment = u"#88AADD"_s,
                .blockquote = u"#DDDDDD"_s,
                .blockquoteBorder = u"#FF8800"_s,
                .selection = u"#FF880033"_s,
                .cursor = u"#FF8800"_s,
                .codeKeyword = u"#FFCC66"_s,
                .codeString = u"#88FF88"_s,
                .codeNumber = u"#FF88FF"_s,
                .codeFunction = u"#FFFF88"_s,
            },
        .darkColors = std::nullopt,
        .fonts =
            TemplateFonts{
                .editorFont = u"TopazUnicodeKS13"_s,
                .editorFontSize = 14.0,
                .headingFont = u"TopazUnicodeKS13"_s,
                .codeFont = u"TopazUnicodeKS13"_s,
                .lineSpacing = 2.0,
                .paragraphSpacing = 16.0,
                .fallbackFamilies = QStringList{u"Topaz Unicode KS13"_s, u"Menlo"_s, u"Monaco"_s, u"Courier"_s},
            },
        .spacing =
            TemplateSpacing{
                .topMargin = 40.0, .bottomMargin = 40.0, .leftMargin = 60.0, .rightMargin = 60.0, .lineHeight = 2.0},
    };
}

// Few colours carry many roles here. Keywords and numbers are both white, like the text, and
// strings and functions are both #B5A8E8, so syntax colouring shows two groups instead of four.
// The selection again has eight hex digits. The font is the smallest of the built-in themes at 12
// points, and its line spacing of 2.6 is the widest.
EditorTemplate makeC3p64()
{
    return EditorTemplate{
        .id = u"c3p64"_s,
        .name = u"C3P64"_s,
        .description = u"Authentic Commodore 64 BASIC look with retro pixel font"_s,
        .colors =
            TemplateColors{
                .background = u"#352879"_s,
                .text = u"#FFFFFF"_s,
                .accent = u"#FFD500"_s,
                .heading1 = u"#FFFFFF"_s,
                .heading2 = u"#FFFFFF"_s,
                .heading3 = u"#B5A8E8"_s,
                .heading4 = u"#B5A8E8"_s,
                .code = u"#B5A8E8"_s,
                .codeBackground = u"#28215C"_s,
                .link = u"#FFD500"_s,
                .comment = u"#9088CC"_s,
                .blockquote = u"#FFFFFF"_s,
                .blockquoteBorder = u"#B5A8E8"_s,
                .selection = u"#7869C455"_s,
                .cursor = u"#FFD500"_s,
                .codeKeyword = u"#FFFFFF"_s,
                .codeString = u"#B5A8E8"_s,
                .codeNumber = u"#FFFFFF"_s,
                .codeFunction = u"#B5A8E8"_s,
            },
        .darkColors = std::nullopt,
        .fonts =
            TemplateFonts{
                .editorFont = u"PressStart2P-Regular"_s,
                .editorFontSize = 12.0,
                .headingFont = u"PressStart2P-Regular"_s,
                .codeFont = u"PressStart2P-Regular"_s,
                .lineSpacing = 2.6,
                .paragraphSpacing = 22.0,
                .fallbackFamilies = QStringList{u"Press Start 2P"_s, u"Menlo"_s, u"Monaco"_s, u"Courier"_s},
            },
        .spacing =
            TemplateSpacing{
                .topMargin = 40.0, .bottomMargin = 40.0, .leftMargin = 60.0, .rightMargin = 60.0, .lineHeight = 2.6},
    };
}

// Positions in the list that all() builds, counted from Neutral = 0 to C3p64 = 7. The order here
// must equal the order of the builder calls there, and the compiler does not check it. If a theme
// were added to the list after makeTerminal() without an enumerator here, book() would return the
// new theme. The enumeration is unscoped so that its values convert to the index at() expects.
enum BuiltinIndex { Neutral, Terminal, Book, Coder, Diary, Storybook, Amigo, C3p64 };

} // namespace

bool EditorTemplate::operator==(const EditorTemplate& o) const
{
    using TextRules::canonicallyEqual;
    // Names and ids are compared with canonicallyEqual, the same rule byId uses, so two themes
    // with equal ids here also match in a lookup. Two themes without a dark palette are equal in
    // that respect; one with and one without are not. The comparison is written by hand, so a new
    // member counts only once it is added here.
    return canonicallyEqual(id, o.id) && canonicallyEqual(name, o.name) && canonicallyEqual(description, o.description)
        && colors == o.colors && darkColors == o.darkColors && fonts == o.fonts && spacing == o.spacing;
}

// The list is built on the first call and never changed afterwards. This is what lets the
// accessors and byId hand out references to its elements: they stay valid until the program's
// static objects are destroyed.
const QList<EditorTemplate>& EditorTemplate::all()
{
    // Keep this order in step with BuiltinIndex; the accessors below depend on it.
    static const QList<EditorTemplate> themes{
        makeNeutral(), makeTerminal(), makeBook(), makeCoder(), makeDiary(), makeStorybook(), makeAmigo(), makeC3p64(),
    };
    return themes;
}

const EditorTemplate& EditorTemplate::neutral()
{
    // The index selects an element of the static list, so repeated calls return the same object
    // and build nothing anew. The other named accessors work the same way.
    return all().at(Neutral);
}
const EditorTemplate& EditorTemplate::terminal()
{
    return all().at(Terminal);
}
const EditorTemplate& EditorTemplate::book()
{
    return all().at(Book);
}
const EditorTemplate& EditorTemplate::coder()
{
    return all().at(Coder);
}
const EditorTemplate& EditorTemplate::diary()
{
    return all().at(Diary);
}
const EditorTemplate& EditorTemplate::storybook()
{
    return all().at(Storybook);
}
const EditorTemplate& EditorTemplate::amigo()
{
    return all().at(Amigo);
}
const EditorTemplate& EditorTemplate::c3p64()
{
    return all().at(C3p64);
}

// Serves as the fallback of byId too, so choosing another theme here changes what unknown ids
// resolve to.
const EditorTemplate& EditorTemplate::defaultTemplate()
{
    return coder();
}

// Looks through the list from the front and returns the first match: "book" is found at the third
// comparison. An id that matches nothing gives the default theme instead of an error, so a caller
// that must tell "coder" from an unknown id has to compare the id of the result with the one it
// asked for.
const EditorTemplate& EditorTemplate::byId(const QString& id)
{
    // The loop variable has to be a reference. As a copy it would be gone when the function
    // returns, and the returned reference with it.
    for (const EditorTemplate& theme : all())
        if (TextRules::canonicallyEqual(theme.id, id))
            return theme;
    return defaultTemplate();
}

// A Markdown sample with three heading levels, bold and italic text, a list, inline code, a quote
// and a rule, so that one text shows many of a theme's colours and fonts.
const QString& EditorTemplate::previewText()
{
    // The entries are joined with line breaks, so each empty QString() becomes a blank line
    // between two blocks, while the three list items follow one another directly. Nineteen entries
    // give eighteen line breaks and none at the end. The text is joined once, on the first call.
    static const QString text =
        QStringList{
            u"# Welcome to Quillmere"_s,
            QString(),
            u"This is a **bold** statement and this is *italic* text."_s,
            QString(),
            u"## Features"_s,
            QString(),
            u"- Live formatting"_s,
            u"- Beautiful templates"_s,
            u"- Export to PDF, HTML, DOCX"_s,
            QString(),
            u"### Code Example"_s,
            QString(),
            u"Use `print(\"hello\")` for output."_s,
            QString(),
            u"> \"Writing is thinking on paper\""_s,
            QString(),
            u"---"_s,
            QString(),
            u"Enjoy writing!"_s,
        }
            .join(u'\n');
    return text;
}

// Writes the keys that fromJson reads; a key renamed in one must be renamed in the other, or saved
// themes no longer load as they were.
OrderedJson EditorTemplate::toJson() const
{
    OrderedJson j = OrderedJson::object();
    j.insert(u"id"_s, id)
        .insert(u"name"_s, name)
        .insert(u"description"_s, description)
        .insert(u"colors"_s, colors.toJson());
    // The chain of inserts is interrupted here so that the dark palette goes in between the
    // colours and the fonts, and only when there is one. The book theme gives seven keys, the
    // coder theme six.
    if (darkColors)
        j.insert(u"darkColors"_s, darkColors->toJson());
    j.insert(u"fonts"_s, fonts.toJson()).insert(u"spacing"_s, spacing.toJson());
    return j;
}

// Reads the fields one after another through a single reader and asks for errors only at the end.
// The result is either a complete theme or the reader's error, never a half-filled record. The id
// is not compared with the built-in ones, so a theme read here may carry the same id as one of
// them.
JsonResult<EditorTemplate> EditorTemplate::fromJson(const QJsonValue& value)
{
    JsonReader r(value, u"EditorTemplate"_s);
    EditorTemplate t;
    t.id = r.string(u"id"_s);
    t.name = r.string(u"name"_s);
    t.description = r.string(u"description"_s);
    t.colors = r.record<TemplateColors>(u"colors"_s, &TemplateColors::fromJson);
    // The only optional read, matching the one key that toJson may leave out. Reading it as a
    // required record would turn away themes such as coder that have no dark palette.
    t.darkColors = r.optRecord<TemplateColors>(u"darkColors"_s, &TemplateColors::fromJson);
    t.fonts = r.record<TemplateFonts>(u"fonts"_s, &TemplateFonts::fromJson);
    t.spacing = r.record<TemplateSpacing>(u"spacing"_s, &TemplateSpacing::fromJson);
    // This check must stay after the last read, because an error met by a later read would
    // otherwise go unnoticed.
    if (!r.ok())
        return std::unexpected(r.error());
    return t;
}
