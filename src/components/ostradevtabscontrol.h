/*
 * Builds a strip of tabs out of small widgets that paint themselves. The control keeps the
 * captions, images, colours and scroll state, while each tab paints from its own copy of the
 * settings it was given, and a left and a right button serve for scrolling. None of these classes
 * declares Qt signals: events travel through std::function members, from a tab or scroll button
 * upwards and from the control to its owner. Such a member holds one handler, so assigning another
 * replaces it, and calling an empty one throws std::bad_function_call, so test it first. The
 * palette has a callback of its own, through which a colour change can be passed on to the tabs.
 */
#pragma once

#include "platform/colors.h"
#include "platform/controlbase.h"

#include <QFont>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

enum TTabsOrientation
{
    foTop,
    foBottom
};
enum TScrollButtonStyle
{
    sbsLeft,
    sbsRight
};
enum TTabsScrollMode
{
    smLeft,
    smRight,
    smNone
};

using TTabChangeEvent = std::function<void(QObject* Sender, int ATabIndex)>;
using TTabBeforeChangeEvent = std::function<void(QObject* Sender, int NewIndex, bool& AllowChange)>;

// The eighteen colours of a tab in its three states. Setters store and notify.
class TOstraDevTabColors
{
public:
    TOstraDevTabColors() { SetDefaultColors(); }

    // Restores the defaults without notifying.
    void SetDefaultColors();
    // Copies every colour and notifies once.
    void Assign(const TOstraDevTabColors& other);

    // Part of the object, so the built-in copy constructor and operator= copy this handler
    // together with the colours. Use Assign where the target must keep its own listener.
    std::function<void()> FOnChangeColors;

// Generates a getter and a setter for one slot of m_colors. QV_TAB_COLOR(FontHoverColor, 16), for
// example, yields FontHoverColor(), which returns m_colors[16], and SetFontHoverColor(value),
// which calls SetColor(16, value). The macro is undefined after the list so that it does not leak
// into files that include this header.
#define QV_TAB_COLOR(Name, Index)                                                                            \
    TColor Name() const                                                                                      \
    {                                                                                                        \
        return m_colors[Index];                                                                              \
    }                                                                                                        \
    void Set##Name(TColor value)                                                                             \
    {                                                                                                        \
        SetColor(Index, value);                                                                              \
    }
    // The slots are grouped: 0 to 3 normal, 4 to 7 hover, 8 to 11 active, 12 to 14 frame and 15 to
    // 17 font. Each index may occur once, and a further colour needs a larger m_colors as well as
    // a new line here.
    QV_TAB_COLOR(Color1, 0)
    QV_TAB_COLOR(Color2, 1)
    QV_TAB_COLOR(Color3, 2)
    QV_TAB_COLOR(Color4, 3)
    QV_TAB_COLOR(HoverColor1, 4)
    QV_TAB_COLOR(HoverColor2, 5)
    QV_TAB_COLOR(HoverColor3, 6)
    QV_TAB_COLOR(HoverColor4, 7)
    QV_TAB_COLOR(ActiveColor1, 8)
    QV_TAB_COLOR(ActiveColor2, 9)
    QV_TAB_COLOR(ActiveColor3, 10)
    QV_TAB_COLOR(ActiveColor4, 11)
    QV_TAB_COLOR(FrameColor, 12)
    QV_TAB_COLOR(FrameHoverColor, 13)
    QV_TAB_COLOR(FrameActiveColor, 14)
    QV_TAB_COLOR(FontColor, 15)
    QV_TAB_COLOR(FontHoverColor, 16)
    QV_TAB_COLOR(FontActiveColor, 17)
#undef QV_TAB_COLOR

    bool operator==(const TOstraDevTabColors& other) const
    {
        // Compares the colours alone. FOnChangeColors takes no part, so two palettes with
        // different listeners can still be equal.
        return m_colors == other.m_colors;
    }

private:
    // The single way in for all the generated setters, which pass fixed indexes from 0 to 17.
    // std::array does not check the range in operator[], so any new caller must stay within it.
    void SetColor(int index, TColor value);
    std::array<TColor, 18> m_colors{};
};

// One painted tab.
class TOstraDevTabItem : public QWidget
{
public:
    explicit TOstraDevTabItem(QWidget* parent = nullptr);

    QFont Font() const { return m_font; }
    void SetFont(const QFont& value);
    TColor Color() const { return m_color; }
    void SetColor(TColor value);
    TColor LineColor() const { return m_lineColor; }
    void SetLineColor(TColor value);
    const TOstraDevTabColors& TabColors() const { return m_tabColors; }
    void SetTabColors(const TOstraDevTabColors& value);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    bool Active() const { return m_active; }
    void SetActive(bool value);
    QPixmap Symbol() const { return m_symbol; }
    void SetSymbol(const QPixmap& value);
    int TabWidth() const { return m_tabWidth; }
    void SetTabWidth(int value);
    int TabHeight() const { return m_tabHeight; }
    void SetTabHeight(int value);
    int ItemIndex() const { return m_itemIndex; }
    // Stores the number and nothing more: no repaint and no resize follow.
    void SetItemIndex(int value) { m_itemIndex = value; }
    TTabsOrientation Orientation() const { return m_orientation; }
    void SetOrientation(TTabsOrientation value);
    bool Hovered() const { return m_enter; }

    // Takes the look of a tab in one call instead of a row of setter calls. The item index and the
    // squeeze are not among the parameters, so they have to be set through their own setters.
    void Allocate(const QString& ACaption, TColor AColor, TColor ALineColor, const QFont& AFont, bool AActive,
                  TTabsOrientation AOrientation, const QPixmap& ASymbol, const TOstraDevTabColors& ATabColors,
                  int ATabWidth, int ATabHeight);

    // The step to the next tab when arranging (automatic tabs are 4 pixels wider than this,
    // so neighbours overlap).
    int ArrangeWidth() const;
    // Pixels taken from the margins around an automatic tab's caption (at most MaxSqueeze), so
    // that a row of tabs fits its control; the caption stays whole.
    static constexpr int MaxSqueeze = 8;
    int Squeeze() const { return m_squeeze; }
    void SetSqueeze(int value);
    // The room the caption is drawn in.
    QRect CaptionRect() const;

    // The sender arrives as a plain QObject pointer. qobject_cast needs Q_OBJECT in the target
    // class, which this one lacks, so a handler that wants the tab back must use static_cast or
    // dynamic_cast.
    std::function<void(QObject* Sender)> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UpdateSize();
    int CaptionWidth() const;

    QFont m_font;
    TColor m_color;
    TColor m_lineColor;
    // A copy held by value, not a link to the control's palette. A colour changed in the control
    // shows here only after the palette has been handed over again with SetTabColors or Allocate.
    TOstraDevTabColors m_tabColors;
    QString m_caption;
    bool m_enter = false;
    bool m_active = false;
    QPixmap m_symbol;
    int m_tabWidth = 0;
    int m_squeeze = 0;
    int m_tabHeight = 24;
    int m_itemIndex = -1;
    TTabsOrientation m_orientation = foTop;
};

class TOstraDevScrollButton : public QWidget
{
public:
    explicit TOstraDevScrollButton(QWidget* parent = nullptr);

    TScrollButtonStyle ButtonStyle() const { return m_buttonStyle; }
    void SetButtonStyle(TScrollButtonStyle value);
    bool Down() const { return m_down; }

    // Press and release are reported separately, not as one click, so the holder can start
    // something on the first and stop it on the second.
    std::function<void(QObject* Sender)> OnMouseDown;
    std::function<void(QObject* Sender)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_down = false;
    bool m_enter = false;
    TScrollButtonStyle m_buttonStyle = sbsLeft;
};

// A strip of painted, slightly overlapping tabs. It holds no pages: the owner reacts to
// OnChange. TabIndex is ignored until the owner has built the control (Loaded).
class TOstraDevTabsControl : public QWidget, public TLoadable
{
public:
    explicit TOstraDevTabsControl(QWidget* parent = nullptr);
    ~TOstraDevTabsControl() override;

    // Returns a copy of the list. Adding to the result does not change the control; use
    // SetTabItems or AddTab for that. Images() below behaves the same way.
    QStringList TabItems() const { return m_tabList; }
    void SetTabItems(const QStringList& value);
    int TabIndex() const { return m_tabIndex; }
    void SetTabIndex(int value);
    int TabWidth() const { return m_tabWidth; }
    void SetTabWidth(int value);
    int TabHeight() const { return m_tabHeight; }
    void SetTabHeight(int value);
    int TabSpace() const { return m_tabSpace; }
    void SetTabSpace(int value);
    int LeftSpace() const { return m_leftSpace; }
    void SetLeftSpace(int value);
    bool TopLine() const { return m_topLine; }
    void SetTopLine(bool value);
    bool BottomLine() const { return m_bottomLine; }
    void SetBottomLine(bool value);
    TColor LineColor() const { return m_lineColor; }
    void SetLineColor(TColor value);
    TColor Color() const { return m_color; }
    void SetColor(TColor value);
    // Changes made through this reference reach every tab.
    TOstraDevTabColors& TabColors() { return m_tabColors; }
    // Goes through Assign because a plain assignment would also overwrite this palette's
    // FOnChangeColors with the one in value, and the control would no longer hear of later
    // changes.
    void SetTabColors(const TOstraDevTabColors& value) { m_tabColors.Assign(value); }
    QFont Font() const { return m_font; }
    void SetFont(const QFont& value);
    QList<QPixmap> Images() const { return m_images; }
    void SetImages(const QList<QPixmap>& value);
    TTabsOrientation TabsOrientation() const { return m_tabsOrientation; }
    void SetTabsOrientation(TTabsOrientation value);

    int TabCount() const { return m_tabCount; }
    TOstraDevTabItem* TabItem(int index) const;
    TOstraDevScrollButton* ScrollButtonLeft() const { return m_scrollButtonLeft; }
    TOstraDevScrollButton* ScrollButtonRight() const { return m_scrollButtonRight; }
    TTabsScrollMode ScrollMode() const { return m_scrollMode; }
    QTimer* ScrollTimer() const { return m_scrollTimer; }

    void UpdateTabItems();
    void ArrangeTabItems();
    void AddTab(const QString& ACaption, bool DoUpdate = true);
    void ShowTab(int ATabIndex, bool AVisible);
    void ClearTabs();
    void SetDefaultColors();

    // One tick of the scroll timer.
    void ScrollTimerTimer();

    TTabChangeEvent OnChange;
    // AllowChange is passed by reference: the handler gives its answer by writing to it, since the
    // function returns nothing.
    TTabBeforeChangeEvent OnBeforeChange;
    std::function<void(QObject* Sender)> OnClick;

protected:
    void Loaded() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void TabListChanged();
    void DestroyTabItems();
    void TabClick(QObject* sender);
    void SetScrollMode(TTabsScrollMode mode);
    // Qt places a newly created child widget above its siblings, so tabs made later than the
    // scroll buttons would lie over them until the buttons are raised again.
    void RaiseScrollButtons();
    void TabColorsChanged();

    // Starts at -1, which is no valid list index, so a new control does not point at any tab.
    int m_tabIndex = -1;
    // TabCount() returns this field and not the size of m_tabList or m_tabItem, so code that adds
    // or removes tabs has to keep all three in step.
    int m_tabCount = 0;
    int m_tabWidth = 0;
    int m_tabHeight = 24;
    int m_tabSpace = 2;
    int m_leftSpace = 0;
    bool m_topLine = true;
    bool m_bottomLine = true;
    TColor m_lineColor;
    TColor m_color;
    TOstraDevTabColors m_tabColors;
    QFont m_font;
    QList<QPixmap> m_images;
    QStringList m_tabList;
    bool m_updateDisabled = false;
    TTabsOrientation m_tabsOrientation = foTop;
    QTimer* m_scrollTimer = nullptr;
    TTabsScrollMode m_scrollMode = smNone;
    TOstraDevScrollButton* m_scrollButtonLeft = nullptr;
    TOstraDevScrollButton* m_scrollButtonRight = nullptr;
    // Plain pointers: clearing or shrinking the vector destroys no widget, so a tab has to be
    // deleted separately, and its pointer must not stay here afterwards.
    std::vector<TOstraDevTabItem*> m_tabItem;
};
