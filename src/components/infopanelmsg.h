#pragma once

#include "platform/colors.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The level of one line of an info-panel message; the order is the priority order.
enum TMsgStatus { msNone, msStandard, msNotify, msWarning, msError };
// Where a message came from.
enum TSourceType { stNone, stStandard, stCustomer, stKVK };

class TInfoPanelMsg;

// Attached to one text line of a message.
class TMsgProperties
{
public:
    explicit TMsgProperties(TMsgStatus AMsgStatus, int Order = 0) : MsgStatus(AMsgStatus), yOrder(Order) {}
    TColor GetColor() const;

    TMsgStatus MsgStatus;
    int yOrder;
};

// Attached to one menu line of a message; the line's text is the caption.
class TInfoMenuItem
{
public:
    using TClick = std::function<void(TInfoPanelMsg* Sender)>;
    explicit TInfoMenuItem(TClick AOnClick) : OnClick(std::move(AOnClick)) {}

    TClick OnClick;
};

// Text lines, each of which may own an attached object.
template <class T>
class TObjectStringList
{
public:
    int Count() const { return int(m_lines.size()); }
    const QString& Strings(int index) const { return m_lines[size_t(index)].text; }
    T* Objects(int index) const { return m_lines[size_t(index)].object.get(); }
    int Add(const QString& text) { return AddObject(text, nullptr); }
    int AddObject(const QString& text, std::unique_ptr<T> object)
    {
        m_lines.push_back(Line{text, std::move(object)});
        return Count() - 1;
    }

private:
    struct Line
    {
        QString text;
        std::unique_ptr<T> object;
    };
    std::vector<Line> m_lines;
};

using TMsgList = TObjectStringList<TMsgProperties>;
using TMenuList = TObjectStringList<TInfoMenuItem>;

// One entry of the info panel: title, text lines with levels, time, source and menu entries.
class TInfoPanelMsg
{
public:
    explicit TInfoPanelMsg(TSourceType ASourceType) : SourceType(ASourceType), MenuList(std::make_unique<TMenuList>()) {}

    QString Titel;
    QString SourceID;
    TSourceType SourceType;
    int StandortID = 0;
    // Days since 30.12.1899; NaN means the entry has no time.
    double TimeStamp = 0;
    std::unique_ptr<TMsgList> MsgList;
    std::unique_ptr<TMenuList> MenuList;
};
