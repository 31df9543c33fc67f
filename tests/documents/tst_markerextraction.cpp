/*
 * Runs sample texts through the marker extractors and compares the results with expected rows of
 * plain text. The describe overloads flatten items and groups into string lists, so a data row can
 * state label, count, first line and status together, and a failed comparison shows readable
 * values. Data-driven tests cover whole templates through the registry, a single marker extractor
 * by itself, subnet conflict detection and the lookup of template ids. Two plain tests check that
 * item ids differ within and between runs, and that the template table keeps its size and marker
 * order. The tests share no state, so they can run in any order.
 */
#include <QSet>
#include <QTest>

#include "documents/markerextractorregistry.h"
#include "documents/markerlineextractor.h"
#include "testregistry.h"

namespace tst_markerextraction {

namespace {

// The result becomes the last field of a described row. A value outside the four cases falls
// through the switch and gives an empty name, so its row would end in a bare '|' and match no
// expected row.
QString statusName(WorkflowItemStatus status)
{
    switch (status) {
    case WorkflowItemStatus::neutral: return u"neutral"_qs;
    case WorkflowItemStatus::success: return u"success"_qs;
    case WorkflowItemStatus::warning: return u"warning"_qs;
    case WorkflowItemStatus::error: return u"error"_qs;
    }
    return {};
}

// One row as "label|detail|line|status".
QString describe(const WorkflowItem& item)
{
    return item.label() + u'|' + item.detail().value_or(u"-"_qs) + u'|'
        + (item.lineNumber() ? QString::number(*item.lineNumber()) : u"-"_qs) + u'|' + statusName(item.status());
}

// Keeps the order of the items, so comparing two results also compares how the extractor sorted
// them.
QStringList describe(const QList<WorkflowItem>& items)
{
    QStringList rows;
    for (const WorkflowItem& item : items)
        rows << describe(item);
    return rows;
}

// Each group as a "# kind title" line followed by its rows.
QStringList describe(const QList<MarkerGroup>& groups)
{
    QStringList rows;
    for (const MarkerGroup& group : groups) {
        rows << u"# "_qs + rawValue(group.kind) + u' ' + group.title;
        for (const WorkflowItem& item : group.items) {
            rows << describe(item);
            // The extra row appears in no expected list, so an item whose kind differs from that
            // of its group makes the comparison fail, although the kind is not part of the item's
            // own row. An item without a kind is caught as well, since an empty optional is
            // unequal to a value.
            if (item.markerKind() != group.kind)
                rows << u"(item of another kind)"_qs;
        }
    }
    return rows;
}

} // namespace

// Qt Test calls the private slots as test functions and pairs each one with the slot of the same
// name plus "_data", which fills its table. Renaming one slot of a pair without the other leaves
// the test without rows.
class TestMarkerExtraction : public QObject {
    Q_OBJECT
private slots:
    void templates_data();
    void templates();
    void markerLines_data();
    void markerLines();
    void subnetConflicts_data();
    void subnetConflicts();
    void templateLookup_data();
    void templateLookup();
    void everyRunMakesFreshIds();
    void tableHasThirteenTemplates();
};

// Holds one row for each of the thirteen templates. Groups are expected in the order of the
// template's markers, not of the text, and a marker without hits has no group. Inside a group,
// higher counts come first and equal counts follow the first line of the value.
void TestMarkerExtraction::templates_data()
{
    QTest::addColumn<QString>("templateId");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("screenplay") << u"screenplay-starter"_qs
                                << u"SCENE: INT. KITCHEN - DAY\n"
                                   "CHAR: ANNA\n"
                                   "PAREN: quietly\n"
                                   "CHAR: BEN\n"
                                   "  CHAR: ANNA\n"
                                   "TRANS: CUT TO:\n"
                                   "SCENE: EXT. GARDEN - NIGHT\n"
                                   "CHAR : NOT A MARKER\n"
                                   "- CHAR: NOT EITHER\n"
                                   "CHARACTER: NOR THIS\n"
                                   "char: nor this\n"_qs
                                << QStringList{u"# scene marker.scene"_qs,
                                               u"INT. KITCHEN - DAY|1×|1|neutral"_qs,
                                               u"EXT. GARDEN - NIGHT|1×|7|neutral"_qs,
                                               u"# character marker.character"_qs,
                                               u"ANNA|2×|2|neutral"_qs,
                                               u"BEN|1×|4|warning"_qs,
                                               u"# parenthesis marker.parenthesis"_qs,
                                               u"quietly|1×|3|neutral"_qs,
                                               u"# transition marker.transition"_qs,
                                               u"CUT TO:|1×|6|neutral"_qs};

    QTest::newRow("recipe") << u"recipe-starter"_qs
                            << u"# Pancakes\n"
                               "INGR: 200 g flour\n"
                               "INGR: 2 eggs\n"
                               "STEP: Mix\n"
                               "TIME: 10 min\n"
                               "STEP: Fry\n"
                               "TIME:\t10 min  \n"
                               "INGR: 2 eggs\n"_qs
                            << QStringList{u"# ingredient marker.ingredient"_qs,
                                           u"2 eggs|2×|3|neutral"_qs,
                                           u"200 g flour|1×|2|neutral"_qs,
                                           u"# step marker.step"_qs,
                                           u"Mix|1×|4|neutral"_qs,
                                           u"Fry|1×|6|neutral"_qs,
                                           u"# time marker.time"_qs,
                                           u"10 min|2×|5|neutral"_qs};

    // A risk is a warning at any count shown here: this one is found twice and keeps the status,
    // unlike a character or host, which turns neutral on its second use.
    QTest::newRow("business model canvas")
        << u"business-model-canvas"_qs
        << u"BLOCK: Key Partners\n"
           "RISK: Supplier lock-in\n"
           "BLOCK: Channels\n"
           "RISK: Supplier lock-in\n"_qs
        << QStringList{u"# block marker.block"_qs, u"Key Partners|1×|1|neutral"_qs, u"Channels|1×|3|neutral"_qs,
                       u"# risk marker.risk"_qs, u"Supplier lock-in|2×|2|warning"_qs};

    // No KPI line: no KPI group.
    QTest::newRow("marketing funnel") << u"marketing-funnel"_qs
                                      << u"STAGE: Awareness\n"
                                         "METRIC: CTR 2.5%\n"
                                         "STAGE: Consideration\n"_qs
                                      << QStringList{u"# stage marker.stage"_qs, u"Awareness|1×|1|neutral"_qs,
                                                     u"Consideration|1×|3|neutral"_qs, u"# metric marker.metric"_qs,
                                                     u"CTR 2.5%|1×|2|neutral"_qs};

    QTest::newRow("saas concept") << u"saas-concept"_qs
                                  << u"KPI: MRR\n"
                                     "FEATURE: Single sign-on\n"
                                     "TIER: Pro\n"
                                     "KPI: Churn\n"
                                     "KPI: Churn\n"_qs
                                  << QStringList{u"# feature marker.feature"_qs, u"Single sign-on|1×|2|neutral"_qs,
                                                 u"# tier marker.tier"_qs,       u"Pro|1×|3|neutral"_qs,
                                                 u"# kpi marker.kpi"_qs,         u"Churn|2×|4|neutral"_qs,
                                                 u"MRR|1×|1|neutral"_qs};

    // Open tasks are warnings and finished ones are successes, whatever their count. "Kick-off
    // call" stays a warning at 2×.
    QTest::newRow("customer onboarding") << u"customer-onboarding-agenda"_qs
                                         << u"TODO: Kick-off call\n"
                                            "DONE: Contract signed\n"
                                            "NOTE: Prefers email\n"
                                            "TODO: Kick-off call\n"
                                            "TODO: Send access\n"_qs
                                         << QStringList{
                                                u"# task marker.task"_qs,           u"Kick-off call|2×|1|warning"_qs,
                                                u"Send access|1×|5|warning"_qs,     u"# taskDone marker.taskDone"_qs,
                                                u"Contract signed|1×|2|success"_qs, u"# note marker.note"_qs,
                                                u"Prefers email|1×|3|neutral"_qs};

    // Tools are checked against the boundaries of the same text, and the two error rows cover both
    // directions. "SSH" is contained in "No ssh access" when case is ignored, and the boundary
    // "Web" is contained in the tool "Web search". "Browser" matches neither and stays neutral.
    // The boundary items themselves keep a neutral status.
    QTest::newRow("ai agent briefing") << u"ai-agent-briefing"_qs
                                       << u"TOOL: SSH\n"
                                          "TOOL: Browser\n"
                                          "TOOL: Web search\n"
                                          "BOUNDARY: No ssh access\n"
                                          "BOUNDARY: Web\n"
                                          "MEMORY: Project notes\n"_qs
                                       << QStringList{
                                              u"# tool marker.tool"_qs,         u"SSH|1×|1|error"_qs,
                                              u"Browser|1×|2|neutral"_qs,       u"Web search|1×|3|error"_qs,
                                              u"# boundary marker.boundary"_qs, u"No ssh access|1×|4|neutral"_qs,
                                              u"Web|1×|5|neutral"_qs,           u"# memory marker.memory"_qs,
                                              u"Project notes|1×|6|neutral"_qs};

    QTest::newRow("network inventory") << u"network-inventory"_qs
                                       << u"HOST: web01\n"
                                          "HOST: db01\n"
                                          "SUBNET: 10.0.1.0/24\n"
                                          "SUBNET: 10.0.1.128/25\n"
                                          "SUBNET: 10.0.2.0/24\n"
                                          "VLAN: 10 Office\n"
                                          "HOST: web01\n"_qs
                                       << QStringList{u"# host marker.host"_qs,       u"web01|2×|1|neutral"_qs,
                                                      u"db01|1×|2|warning"_qs,        u"# subnet marker.subnet"_qs,
                                                      u"10.0.1.0/24|1×|3|error"_qs,   u"10.0.1.128/25|1×|4|error"_qs,
                                                      u"10.0.2.0/24|1×|5|neutral"_qs, u"# vlan marker.vlan"_qs,
                                                      u"10 Office|1×|6|neutral"_qs};

    // Speakers follow the same single-use rule as characters: Tom speaks once and is a warning,
    // Mia twice and is neutral.
    QTest::newRow("podcast episode") << u"podcast-episode"_qs
                                     << u"SPEAKER: Mia\n"
                                        "BEAT: Intro\n"
                                        "SPEAKER: Tom\n"
                                        "QUOTE: Ship it.\n"
                                        "SPEAKER: Mia\n"
                                        "CTA: Subscribe\n"_qs
                                     << QStringList{u"# speaker marker.speaker"_qs, u"Mia|2×|1|neutral"_qs,
                                                    u"Tom|1×|3|warning"_qs,         u"# beat marker.beat"_qs,
                                                    u"Intro|1×|2|neutral"_qs,       u"# quote marker.quote"_qs,
                                                    u"Ship it.|1×|4|neutral"_qs,    u"# cta marker.cta"_qs,
                                                    u"Subscribe|1×|6|neutral"_qs};

    QTest::newRow("investor pitch deck") << u"investor-pitch-deck"_qs
                                         << u"CTA: Book a call\n"
                                            "SLIDE: Problem\n"
                                            "HEADLINE: Notes get lost\n"
                                            "VISUAL: Chart of growth\n"_qs
                                         << QStringList{
                                                u"# slide marker.slide"_qs,       u"Problem|1×|2|neutral"_qs,
                                                u"# headline marker.headline"_qs, u"Notes get lost|1×|3|neutral"_qs,
                                                u"# visual marker.visual"_qs,     u"Chart of growth|1×|4|neutral"_qs,
                                                u"# cta marker.cta"_qs,           u"Book a call|1×|1|neutral"_qs};

    QTest::newRow("landing page copy") << u"landing-page-copy"_qs
                                       << u"HERO: Write faster\n"
                                          "USP: Works offline\n"
                                          "FEATURE: Templates\n"
                                          "CTA: Try it free\n"_qs
                                       << QStringList{u"# hero marker.hero"_qs,       u"Write faster|1×|1|neutral"_qs,
                                                      u"# usp marker.usp"_qs,         u"Works offline|1×|2|neutral"_qs,
                                                      u"# feature marker.feature"_qs, u"Templates|1×|3|neutral"_qs,
                                                      u"# cta marker.cta"_qs,         u"Try it free|1×|4|neutral"_qs};

    // This template looks for German words, so "RISK:" on the last line is ignored while "RISIKO:"
    // lands in the risk group. The kinds stay the language-neutral ones. A party named once is a
    // warning, like a speaker or a host.
    QTest::newRow("legal contract") << u"legal-contract-de"_qs
                                    << u"PARTEI: Muster GmbH\n"
                                       "PARTEI: Max Mustermann\n"
                                       "KLAUSEL: § 3 Vergütung\n"
                                       "RISIKO: Haftung unbegrenzt\n"
                                       "PARTEI: Muster GmbH\n"
                                       "RISK: not a German marker\n"_qs
                                    << QStringList{u"# party marker.party"_qs,           u"Muster GmbH|2×|1|neutral"_qs,
                                                   u"Max Mustermann|1×|2|warning"_qs,    u"# clause marker.clause"_qs,
                                                   u"§ 3 Vergütung|1×|3|neutral"_qs,     u"# risk marker.risk"_qs,
                                                   u"Haftung unbegrenzt|1×|4|warning"_qs};

    QTest::newRow("research paper") << u"research-paper"_qs
                                    << u"CITE: Doe 2019\n"
                                       "CITE: Smith 2020\n"
                                       "METHOD: Survey\n"
                                       "CITE: Smith 2020\n"
                                       "FINDING: Notes matter\n"
                                       "CITE: Smith 2020\n"_qs
                                    << QStringList{u"# citation marker.citation"_qs, u"Smith 2020|3×|2|neutral"_qs,
                                                   u"Doe 2019|1×|1|neutral"_qs,      u"# method marker.method"_qs,
                                                   u"Survey|1×|3|neutral"_qs,        u"# finding marker.finding"_qs,
                                                   u"Notes matter|1×|5|neutral"_qs};
}

// Checks a template in two passes: first the full result of the registry, then each marker of the
// template run alone against the matching group. The second pass ties extractAll to the plain
// extractors, so a group that is lost, added or reordered shows up even where the expected rows
// were adjusted.
void TestMarkerExtraction::templates()
{
    QFETCH(QString, templateId);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    const QList<MarkerGroup> groups = MarkerExtractorRegistry::extractAll(text, templateId);
    QCOMPARE(describe(groups), expected);

    // Each marker on its own finds what the template run found, boundary checks aside.
    const QList<MarkerLineExtractor>* markers = MarkerExtractorRegistry::markers(templateId);
    // The registry hands out a pointer, and a failed QVERIFY leaves the function, so the loop
    // below never dereferences null.
    QVERIFY(markers);
    // Index of the group that the next marker with hits must match. It moves on only after such a
    // marker, because markers without hits have no group. In the marketing funnel row KPI finds
    // nothing, so the index ends at 2, the number of groups.
    qsizetype group = 0;
    for (const MarkerLineExtractor& marker : *markers) {
        const QList<WorkflowItem> items = marker.extract(text);
        if (items.isEmpty())
            continue;
        // Must come before the indexing below, which would run past the end if a marker found
        // items that the registry had left out.
        QVERIFY(group < groups.size());
        QCOMPARE(groups[group].kind, marker.kind());
        // The sizes are compared before the labels, so the loop can use one index for both lists.
        // Only labels are compared there, because the status may differ: alone, the tool marker
        // knows nothing of the boundaries.
        QCOMPARE(items.size(), groups[group].items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            QCOMPARE(items[i].label(), groups[group].items[i].label());
        ++group;
    }
    // Catches groups left over at the end, which no marker of the template accounts for.
    QCOMPARE(group, groups.size());
}

void TestMarkerExtraction::markerLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // rows of the marker "CHAR", kind character

    // Nothing but white space after the colon means no item at all, not an item with an empty
    // label. The no-break space counts as white space too.
    QTest::newRow("no value") << u"CHAR:\nCHAR:   \t\nCHAR:\u00A0\n"_qs << QStringList{};
    QTest::newRow("no space needed") << u"CHAR:x"_qs << QStringList{u"x|1×|1|warning"_qs};
    QTest::newRow("first line of a repeated value") << u"intro\n\nCHAR: Anna\nCHAR: Ben\n\n\nCHAR: Anna\nCHAR: Ben\n"_qs
                                                    << QStringList{u"Anna|2×|3|neutral"_qs, u"Ben|2×|4|neutral"_qs};
    QTest::newRow("case matters") << u"CHAR: Anna\nCHAR: anna"_qs
                                  << QStringList{u"Anna|1×|1|warning"_qs, u"anna|1×|2|warning"_qs};
    QTest::newRow("inner spacing matters") << u"CHAR: Anna  Lee\nCHAR: Anna Lee"_qs
                                           << QStringList{u"Anna  Lee|1×|1|warning"_qs, u"Anna Lee|1×|2|warning"_qs};
    // One name uses the composed é, the other an e followed by a combining accent. They count as
    // one value, and the label keeps the spelling met first.
    QTest::newRow("canonically equal values")
        << u"CHAR: Ren\u00E9\nCHAR: Rene\u0301"_qs << QStringList{u"Ren\u00E9|2×|1|neutral"_qs};
    QTest::newRow("leading white space") << u" \t\u3000CHAR:   Anna  \t"_qs << QStringList{u"Anna|1×|1|warning"_qs};
    QTest::newRow("not a marker line")
        << u"CHAR : Anna\n- CHAR: Anna\nCHARACTER: Anna\nchar: Anna\n> CHAR: Anna\nXCHAR: Anna"_qs << QStringList{};
    QTest::newRow("highest count first") << (u"CHAR: C\n"_qs + u"CHAR: A\n"_qs.repeated(12)
                                             + u"CHAR: B\n"_qs.repeated(9))
                                         << QStringList{u"A|12×|2|neutral"_qs, u"B|9×|14|neutral"_qs,
                                                        u"C|1×|1|warning"_qs};
    QTest::newRow("CR LF is one break") << u"x\r\n\r\nCHAR: Anna\r\n"_qs << QStringList{u"Anna|1×|3|warning"_qs};
    QTest::newRow("every break counts") << u"a\rb\u0085c\u2028d\u2029CHAR: Anna\nCHAR: Ben"_qs
                                        << QStringList{u"Anna|1×|5|warning"_qs, u"Ben|1×|6|warning"_qs};
    // Vertical tab and form feed stay inside a line but end a value.
    QTest::newRow("vertical tab ends the value") << u"CHAR: Anna\u000Bmore"_qs << QStringList{u"Anna|1×|1|warning"_qs};
    // The marker is recognised after the form feed as if it began a line, but the line number
    // stays 1.
    QTest::newRow("marker after a form feed") << u"intro\u000CCHAR: Anna"_qs << QStringList{u"Anna|1×|1|warning"_qs};
    // Only the first colon separates marker and value; later ones belong to the label.
    QTest::newRow("colon in the value") << u"CHAR: Anna: the elder"_qs
                                        << QStringList{u"Anna: the elder|1×|1|warning"_qs};
    // The emoji takes two UTF-16 units, which must both survive the trimming and grouping.
    QTest::newRow("beyond the basic plane")
        << u"CHAR: \U0001F600 Smiley"_qs << QStringList{u"\U0001F600 Smiley|1×|1|warning"_qs};
    QTest::newRow("empty text") << QString() << QStringList{};
}

void TestMarkerExtraction::markerLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // Built directly, without a template, so these rows depend on the marker word and kind alone.
    const MarkerLineExtractor extractor(u"CHAR"_qs, MarkerKind::character);
    const QList<WorkflowItem> items = extractor.extract(text);
    QCOMPARE(describe(items), expected);
    // The described rows leave out the kind, so it is checked here for each item.
    for (const WorkflowItem& item : items)
        QCOMPARE(item.markerKind(), std::optional(MarkerKind::character));
}

// A label takes part when it has exactly one slash between non-empty pieces and its address part
// yields four numbers. Labels conflict when the first three numbers agree. The prefix length has
// to be there but does not narrow the comparison.
void TestMarkerExtraction::subnetConflicts_data()
{
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("conflicts");

    QTest::newRow("same network") << QStringList{u"10.0.1.0/24"_qs, u"10.0.1.128/25"_qs}
                                  << QStringList{u"10.0.1.0/24"_qs, u"10.0.1.128/25"_qs};
    QTest::newRow("different networks") << QStringList{u"10.0.1.0/24"_qs, u"10.0.2.0/24"_qs} << QStringList{};
    QTest::newRow("no prefix length") << QStringList{u"10.0.1.0"_qs, u"10.0.1.0/24"_qs} << QStringList{};
    // "10.0.1/24" has the same first three numbers as the other label, but without a fourth it is
    // left out, and one label alone cannot conflict.
    QTest::newRow("three numbers") << QStringList{u"10.0.1/24"_qs, u"10.0.1.0/24"_qs} << QStringList{};
    // "00" reads as 0 and "+1" as 1, so the first label belongs to 10.0.1 like the second. The
    // result holds the labels as written, not a normalised form.
    QTest::newRow("numbers read as decimals")
        << QStringList{u"10.00.+1.5/32"_qs, u"10.0.1.0/24"_qs, u"192.168.0.1/x"_qs}
        << QStringList{u"10.00.+1.5/32"_qs, u"10.0.1.0/24"_qs};
    QTest::newRow("empty pieces dropped")
        << QStringList{u"/10..0.1.0//24"_qs, u"10.0.1.9/8"_qs} << QStringList{u"/10..0.1.0//24"_qs, u"10.0.1.9/8"_qs};
    // Without the "x", five pieces become the four numbers 10, 0, 1 and 0, so the label still
    // counts.
    QTest::newRow("unreadable piece dropped")
        << QStringList{u"10.0.1.x.0/24"_qs, u"10.0.1.0/24"_qs} << QStringList{u"10.0.1.x.0/24"_qs, u"10.0.1.0/24"_qs};
    QTest::newRow("too many slashes") << QStringList{u"10.0.1.0/24/1"_qs, u"10.0.1.0/24"_qs} << QStringList{};
    // The first number does not fit an integer and is dropped, leaving 0, 1 and 0. That is one too
    // few, so no conflict arises although 0.1.0 would match the second label.
    QTest::newRow("too large a number") << QStringList{u"99999999999999999999.0.1.0/8"_qs, u"0.1.0.0/8"_qs}
                                        << QStringList{};
    // The three ranges do not overlap: they cover the last numbers 0 to 63, 64 to 127 and 128 to
    // 255. They are still expected as conflicts, because the shared 10.0.1 decides.
    QTest::newRow("three in one network")
        << QStringList{u"10.0.1.0/26"_qs, u"10.0.1.64/26"_qs, u"10.0.1.128/25"_qs, u"10.9.9.0/24"_qs}
        << QStringList{u"10.0.1.0/26"_qs, u"10.0.1.64/26"_qs, u"10.0.1.128/25"_qs};
}

// Compared as sets, so the order in which conflicts are listed has no meaning.
void TestMarkerExtraction::subnetConflicts()
{
    QFETCH(QStringList, labels);
    QFETCH(QStringList, conflicts);
    QCOMPARE(MarkerLineExtractor::detectCIDRConflictLabels(labels),
             QSet<QString>(conflicts.cbegin(), conflicts.cend()));
}

void TestMarkerExtraction::templateLookup_data()
{
    // The column type is the optional itself, so that "no id" and "empty id" can be separate rows.
    // Each row must pass exactly this type, hence the std::optional around the strings.
    QTest::addColumn<std::optional<QString>>("templateId");
    QTest::addColumn<QStringList>("kinds"); // of the groups found in the text below

    QTest::newRow("German variant") << std::optional(u"marketing-funnel-de"_qs)
                                    << QStringList{u"stage"_qs, u"metric"_qs, u"kpi"_qs};
    QTest::newRow("German id in the table") << std::optional(u"legal-contract-de"_qs) << QStringList{u"risk"_qs};
    // Removing both occurrences gives "research-paper", which is in the table. Dropping only the
    // ending would leave "research-de-paper". The next row needs the opposite: removing every
    // "-de" from "investor-pitch-deck-de" would give "investor-pitchck".
    QTest::newRow("every -de removed") << std::optional(u"research-de-paper-de"_qs) << QStringList{u"finding"_qs};
    // "-deck" holds "-de": the German edition is the id without its last three characters.
    QTest::newRow("German pitch deck") << std::optional(u"investor-pitch-deck-de"_qs) << QStringList{u"slide"_qs};
    QTest::newRow("unknown id") << std::optional(u"weekly-review"_qs) << QStringList{};
    QTest::newRow("case matters") << std::optional(u"Marketing-Funnel"_qs) << QStringList{};
    QTest::newRow("empty id") << std::optional(QString()) << QStringList{};
    QTest::newRow("no id") << std::optional<QString>() << QStringList{};
}

void TestMarkerExtraction::templateLookup()
{
    QFETCH(std::optional<QString>, templateId);
    QFETCH(QStringList, kinds);
    // Mixes markers of several templates, so the kinds found reveal which template the id led to:
    // RISIKO answers for the legal contract, FINDING for the research paper, SLIDE for the pitch
    // deck. An id that leads nowhere finds no group.
    const QString text = u"STAGE: Awareness\nMETRIC: CTR\nKPI: Leads\nRISIKO: Haftung\nFINDING: Yes\nSLIDE: Problem\n"_qs;
    QStringList found;
    for (const MarkerGroup& group : MarkerExtractorRegistry::extractAll(text, templateId))
        found << rawValue(group.kind);
    QCOMPARE(found, kinds);
}

// Extracts the same text twice. The described rows must agree, while the ids, which the rows leave
// out, must all differ.
void TestMarkerExtraction::everyRunMakesFreshIds()
{
    const QString text = u"TODO: One\nTODO: Two\nDONE: Three\nTODO: One\n"_qs;
    const auto first = MarkerExtractorRegistry::extractAll(text, u"customer-onboarding-agenda"_qs);
    const auto second = MarkerExtractorRegistry::extractAll(text, u"customer-onboarding-agenda"_qs);
    QCOMPARE(describe(first), describe(second));

    // A set drops duplicates, so it ends up as large as the item count only if no id occurs twice,
    // within a run or across both.
    QSet<QUuid> ids;
    qsizetype items = 0;
    for (const auto* run : {&first, &second})
        for (const MarkerGroup& group : *run)
            for (const WorkflowItem& item : group.items) {
                QVERIFY(!item.id().isNull());
                ids.insert(item.id());
                ++items;
            }
    // The text has three distinct values, One, Two and Three, and two runs make 6. Without this
    // check the next one would also pass for empty results, as 0 equals 0.
    QCOMPARE(items, 6);
    QCOMPARE(ids.size(), items);
}

void TestMarkerExtraction::tableHasThirteenTemplates()
{
    const auto& table = MarkerExtractorRegistry::markersByTemplate();
    // Adding or removing a template means changing this number, and a new one also deserves a row
    // in templates_data.
    QCOMPARE(table.size(), 13);
    const QList<MarkerLineExtractor>& screenplay = table.value(u"screenplay-starter"_qs);
    QStringList words;
    for (const MarkerLineExtractor& marker : screenplay)
        words << marker.marker();
    // The order matters as well as the words, since it sets the order of the groups. The extra
    // parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(words, (QStringList{u"SCENE"_qs, u"CHAR"_qs, u"PAREN"_qs, u"TRANS"_qs}));
}

QUILLMERE_TEST_GUILESS_MAIN(TestMarkerExtraction)
} // namespace tst_markerextraction
#include "tst_markerextraction.moc"
