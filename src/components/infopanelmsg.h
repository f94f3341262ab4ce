#pragma once

#include "platform/colors.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QObject;

// Line levels; the order is the priority order of the lines.
enum TMsgStatus { msNone, msStandard, msNotify, msWarning, msError };

enum TSourceType { stNone, stStandard, stCustomer, stKVK };

using TNotifyEvent = std::function<void(QObject* Sender)>;

class TMsgProperties
{
public:
    explicit TMsgProperties(TMsgStatus AMsgStatus, int Order = 0)
        : MsgStatus(AMsgStatus), yOrder(Order)
    {
    }

    TMsgStatus MsgStatus;
    int yOrder;

    TColor GetColor() const;
};

class TInfoMenuItem
{
public:
    explicit TInfoMenuItem(TNotifyEvent AOnClick) : OnClick(std::move(AOnClick)) {}

    TNotifyEvent OnClick;
};

// A list of text lines, each with an optional attached object that the list owns.
template <class T>
class TOwnedStringList
{
public:
    TOwnedStringList() = default;
    TOwnedStringList(const TOwnedStringList&) = delete;
    TOwnedStringList& operator=(const TOwnedStringList&) = delete;
    ~TOwnedStringList() { Clear(); }

    int Count() const { return int(m_lines.size()); }
    const QString& Strings(int i) const { return m_lines.at(std::size_t(i)).text; }
    T* Objects(int i) const { return m_lines.at(std::size_t(i)).object.get(); }
    void SetObject(int i, std::unique_ptr<T> object) { m_lines.at(std::size_t(i)).object = std::move(object); }

    int Add(const QString& text) { return AddObject(text, nullptr); }
    int AddObject(const QString& text, std::unique_ptr<T> object)
    {
        m_lines.push_back(Line{text, std::move(object)});
        return Count() - 1;
    }

    // Replaces every line; the new lines carry no object.
    void SetText(const QString& text)
    {
        Clear();
        QStringList lines = text.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QString& line : lines) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            Add(line);
        }
    }
    QStringList Lines() const
    {
        QStringList result;
        for (const Line& line : m_lines)
            result << line.text;
        return result;
    }

    // Frees the attached objects from the last line to the first.
    void Clear()
    {
        while (!m_lines.empty())
            m_lines.pop_back();
    }

    // Orders the lines by a key, keeping the order of lines with equal keys.
    template <class Less>
    void StableSort(Less less)
    {
        std::stable_sort(m_lines.begin(), m_lines.end(),
                         [&less](const Line& a, const Line& b) { return less(a.object.get(), b.object.get()); });
    }

private:
    struct Line
    {
        QString text;
        std::unique_ptr<T> object;
    };
    std::vector<Line> m_lines;
};

using TMsgList = TOwnedStringList<TMsgProperties>;
using TMenuList = TOwnedStringList<TInfoMenuItem>;

// One entry of the info panel: a title and levelled text lines from one source.
class TInfoPanelMsg
{
public:
    explicit TInfoPanelMsg(TSourceType ASourceType)
        : SourceType(ASourceType), MenuList(std::make_unique<TMenuList>())
    {
    }
    ~TInfoPanelMsg()
    {
        MsgList.reset();
        MenuList.reset();
    }

    QString Titel;
    QString SourceID;
    TSourceType SourceType;
    int StandortID = 0;
    // An invalid value means that the entry has no time.
    QDateTime TimeStamp;
    // Created by the producer (or handed over); the message owns it from then on.
    std::unique_ptr<TMsgList> MsgList;
    // Each line is a caption, its object the entry's handler.
    std::unique_ptr<TMenuList> MenuList;

    // Orders the lines by level, highest first, lines of equal level keeping their order.
    // Lines without properties get msNone. Returns false when there is no line list.
    bool SortMsgsByPriority();
};
