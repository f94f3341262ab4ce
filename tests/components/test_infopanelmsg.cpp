/*
 * Checks the messages of the info panel: what a new message holds, how its lines are sorted by
 * level, which colour a level has, and who owns the menu entries. Lines live in a string list
 * whose objects carry the level, so sorting has to move both together. The list of lines is absent
 * until the caller creates it, and SortMsgsByPriority reports that case by returning false.
 */
#include "components/infopanelmsg.h"
#include "support/printers.h"

#include <gtest/gtest.h>

namespace {

// Reads the level from the object behind each line, so every line must have one. Lines set as
// plain text get theirs during sorting; call this afterwards.
std::vector<TMsgStatus> Levels(const TInfoPanelMsg& m)
{
    std::vector<TMsgStatus> result;
    for (int i = 0; i < m.MsgList->Count(); ++i)
        result.push_back(m.MsgList->Objects(i)->MsgStatus);
    return result;
}

} // namespace

TEST(InfoPanelMsg, NewMessageAndMissingLineList)
{
    TInfoPanelMsg m(stKVK);
    EXPECT_EQ(m.SourceType, stKVK);
    EXPECT_EQ(m.StandortID, 0);
    EXPECT_EQ(m.TimeStamp, 0.0);
    ASSERT_TRUE(m.MenuList);
    EXPECT_EQ(m.MenuList->Count(), 0);
    EXPECT_FALSE(m.MsgList);
    EXPECT_FALSE(m.SortMsgsByPriority());
    EXPECT_FALSE(m.MsgList);
}

TEST(InfoPanelMsg, PlainTextLinesGetNoneAndKeepOrder)
{
    TInfoPanelMsg m(stStandard);
    m.MsgList = std::make_unique<TMsgList>();
    // All three line endings split the text, and the final one does not add an empty line.
    m.MsgList->SetText(QStringLiteral("eins\r\nzwei\rd\u00f6ei\n"));
    EXPECT_TRUE(m.SortMsgsByPriority());
    EXPECT_EQ(m.MsgList->Lines(),
              QStringList({QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("d\u00f6ei")}));
    EXPECT_EQ(Levels(m), std::vector<TMsgStatus>(3, msNone));

    TInfoPanelMsg empty(stStandard);
    empty.MsgList = std::make_unique<TMsgList>();
    EXPECT_TRUE(empty.SortMsgsByPriority());
}

TEST(InfoPanelMsg, SortIsStableByLevel)
{
    TInfoPanelMsg m(stCustomer);
    m.MsgList = std::make_unique<TMsgList>();
    const TMsgStatus given[] = {msStandard, msError, msNotify, msError};
    for (int i = 0; i < 4; ++i)
        m.MsgList->AddObject(QString::number(i), std::make_unique<TMsgProperties>(given[i], i));
    EXPECT_TRUE(m.SortMsgsByPriority());
    EXPECT_EQ(Levels(m), (std::vector<TMsgStatus>{msError, msError, msNotify, msStandard}));
    EXPECT_EQ(m.MsgList->Lines(), QStringList({QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2"),
                                               QStringLiteral("0")}));
    EXPECT_EQ(m.MsgList->Objects(0)->yOrder, 1); // objects travel with their lines
}

TEST(InfoPanelMsg, LongListsAreSortedCompletely)
{
    // Lines with the high levels at the end must all reach the front, whatever the length.
    for (int count : {10, 11, 150, 1000}) {
        TInfoPanelMsg m(stCustomer);
        m.MsgList = std::make_unique<TMsgList>();
        for (int i = 0; i < count; ++i) {
            // With 10 lines, 7 to 9 are errors and the others cycle through the three lowest
            // levels. Sorted, the list starts 7, 8, 9, 2, 5, so the first msNotify line is at
            // position 3.
            const TMsgStatus level = i >= count - 3 ? msError : TMsgStatus(i % 3);
            m.MsgList->AddObject(QString::number(i), std::make_unique<TMsgProperties>(level));
        }
        EXPECT_TRUE(m.SortMsgsByPriority()) << count;
        const std::vector<TMsgStatus> levels = Levels(m);
        EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end(), std::greater<>())) << count;
        EXPECT_EQ(m.MsgList->Strings(0), QString::number(count - 3)) << count;
        // Equal levels keep their order: the first msNotify line is still line 2.
        const auto firstNotify = std::find(levels.begin(), levels.end(), msNotify) - levels.begin();
        EXPECT_EQ(m.MsgList->Strings(int(firstNotify)), QStringLiteral("2")) << count;
    }
}

TEST(InfoPanelMsg, ColoursByLevel)
{
    // A TColor has red in the lowest byte: 0x0000FF is red, shared by warnings and errors, and
    // 0x008000 is green.
    const std::pair<TMsgStatus, TColor> cases[] = {{msNone, 0x000000},
                                                   {msStandard, 0x000000},
                                                   {msNotify, 0x008000},
                                                   {msWarning, 0x0000FF},
                                                   {msError, 0x0000FF}};
    for (const auto& [level, colour] : cases)
        EXPECT_EQ(TMsgProperties(level).GetColor(), colour) << level;
}

TEST(InfoPanelMsg, MessageFreesItsMenuEntries)
{
    // The counter doubles as a lifetime probe: the handler's captured copy keeps the use count at
    // 2 while the entry exists.
    auto clicks = std::make_shared<int>(0);
    {
        TInfoPanelMsg m(stCustomer);
        m.MenuList->AddObject(QStringLiteral("Kunde öffnen"),
                              std::make_unique<TInfoMenuItem>([clicks](QObject*) { ++*clicks; }));
        m.MenuList->Objects(0)->OnClick(nullptr);
        EXPECT_EQ(clicks.use_count(), 2);
    }
    EXPECT_EQ(clicks.use_count(), 1); // the entry and its handler are gone
    EXPECT_EQ(*clicks, 1);
}
