#pragma once

#include "platform/colors.h"
#include "platform/controlbase.h"
#include "platform/datetime.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QObject;

// Line levels; the order is the priority order of the lines.
enum TMsgStatus
{
    msNone,
    msStandard,
    msNotify,
    msWarning,
    msError
};

enum TSourceType
{
    stNone,
    stStandard,
    stCustomer,
    stKVK
};

class TMsgProperties
{
public:
    explicit TMsgProperties(TMsgStatus AMsgStatus, int Order = 0) : MsgStatus(AMsgStatus), yOrder(Order) {}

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
template <class T> class TOwnedStringList
{
public:
    TOwnedStringList() = default;
    TOwnedStringList(const TOwnedStringList&) = delete;
    TOwnedStringList& operator=(const TOwnedStringList&) = delete;
    ~TOwnedStringList() { Clear(); }

    int Count() const { return int(m_lines.size()); }
    const QString& Strings(int i) const { return m_lines.at(std::size_t(i)).text; }
    T* Objects(int i) const { return m_lines.at(std::size_t(i)).object.get(); }
    void SetObject(int i, std::unique_ptr<T> object)
    {
        m_lines.at(std::size_t(i)).object = std::move(object);
    }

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
        // Lines end with CR LF, LF or CR; a final line break adds no empty line.
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
                continue;
            Add(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        if (start < text.size())
            Add(text.mid(start));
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
    template <class Less> void StableSort(Less less)
    {
        std::stable_sort(m_lines.begin(), m_lines.end(), [&less](const Line& a, const Line& b) {
            return less(a.object.get(), b.object.get());
        });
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
    // NaN means that the entry has no time; 0 until the producer sets it.
    TDateTime TimeStamp = 0;
    // Created by the producer (or handed over); the message owns it from then on.
    std::unique_ptr<TMsgList> MsgList;
    // Each line is a caption, its object the entry's handler.
    std::unique_ptr<TMenuList> MenuList;

    // Orders the lines by level, highest first, lines of equal level keeping their order.
    // Lines without properties get msNone. Returns false when there is no line list.
    bool SortMsgsByPriority();
};
