/*
 * Declares the snap bar and the colour set it paints with. The colour set reports each change
 * through OnChangeColors, which the bar uses to repaint itself. Setters that affect the look
 * repaint the bar, those that affect its position place it again, and those for the edge size and
 * the hints only store a value for the next click, paint or load.
 */
#pragma once

#include "components/controlhelpers.h"
#include "platform/colors.h"
#include "platform/controlbase.h"

#include <QWidget>

#include <functional>

class TOstraDevSnapLineColors
{
public:
    // OnChangeColors is still empty at this point, so the initial colours are set without
    // notifying anyone.
    TOstraDevSnapLineColors() { Reset(); }

    std::function<void()> OnChangeColors;
    void SetDefaultColors();

    TColor StartColor() const { return m_start; }
    void SetStartColor(TColor v) { Set(m_start, v); }
    TColor EndColor() const { return m_end; }
    void SetEndColor(TColor v) { Set(m_end, v); }
    TColor HoverStartColor() const { return m_hoverStart; }
    void SetHoverStartColor(TColor v) { Set(m_hoverStart, v); }
    TColor HoverEndColor() const { return m_hoverEnd; }
    void SetHoverEndColor(TColor v) { Set(m_hoverEnd, v); }
    TColor ArrowColor() const { return m_arrow; }
    void SetArrowColor(TColor v) { Set(m_arrow, v); }
    TColor ArrowHoverColor() const { return m_arrowHover; }
    void SetArrowHoverColor(TColor v) { Set(m_arrowHover, v); }
    TColor PointColor() const { return m_point; }
    void SetPointColor(TColor v) { Set(m_point, v); }
    TColor PointShadowColor() const { return m_pointShadow; }
    void SetPointShadowColor(TColor v) { Set(m_pointShadow, v); }

private:
    void Reset();
    void Set(TColor& field, TColor value)
    {
        // The value is stored before the callback runs, so a handler already reads the new colour.
        // Setting an equal colour notifies as well.
        field = value;
        if (OnChangeColors)
            OnChangeColors();
    }

    TColor m_start, m_end, m_hoverStart, m_hoverEnd, m_arrow, m_arrowHover, m_point, m_pointShadow;
};

// A thin bar at one edge inside a side panel: a click folds the panel down to the bar and
// the next click gives it back its former size.
class TOstraDevSnapLine : public QWidget, public TLoadable
{
public:
    explicit TOstraDevSnapLine(QWidget* parent = nullptr);

    TAlign AlignSnap() const { return m_alignSnap; }
    void SetAlignSnap(TAlign value);
    int SnapSize() const { return m_snapSize; }
    void SetSnapSize(int value);
    int EdgeSize() const { return m_edgeSize; }
    // Added to the bar's thickness, this gives the size a snapped parent keeps: 7 + 3 leaves 10
    // pixels.
    void SetEdgeSize(int value) { m_edgeSize = value; }
    TOstraDevSnapLineColors* SnapColors() { return &m_snapColors; }
    bool HoverEffect() const { return m_hoverEffect; }
    void SetHoverEffect(bool value)
    {
        m_hoverEffect = value;
        update();
    }
    int PointSize() const { return m_pointSize; }
    void SetPointSize(int value);
    bool ShowArrows() const { return m_showArrows; }
    void SetShowArrows(bool value);
    QString SnappedHint() const { return m_snappedHint; }
    // The visible tooltip stays as it is until Click or Loaded assigns it again.
    void SetSnappedHint(const QString& value) { m_snappedHint = value; }
    QString UnSnappedHint() const { return m_unSnappedHint; }
    void SetUnSnappedHint(const QString& value) { m_unSnappedHint = value; }
    QString Hint() const { return toolTip(); }
    int ParentSize() const { return m_parentSize; }
    bool Hovered() const { return m_enter; }

    void SetDefaultColors() { m_snapColors.SetDefaultColors(); }
    // Snaps the parent to the bar, or gives it back its former size.
    void Click();

    TNotifyEvent OnChange;

protected:
    void Loaded() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool Horizontal() const { return m_alignSnap == alTop || m_alignSnap == alBottom; }
    void Place();
    void WatchParent();

    // Tracks the pointer even while the hover effect is off; paintEvent combines both, so
    // switching the effect on under the pointer shows at once.
    bool m_enter = false;
    TAlign m_alignSnap = alLeft;
    int m_snapSize = 7;
    int m_edgeSize = 0;
    // The size that Click gives back; overwritten each time the parent is snapped.
    int m_parentSize = 100;
    // The parent's own limits along the snapping side, held while a layout keeps it snapped.
    int m_parentMinimum = 0;
    // The initial pair of 0 and QWIDGETSIZE_MAX means no limits, in case the first click restores
    // rather than snaps.
    int m_parentMaximum = QWIDGETSIZE_MAX;
    bool m_hoverEffect = true;
    bool m_showArrows = true;
    int m_pointSize = 3;
    QString m_snappedHint = QStringLiteral("Ausklappen");
    QString m_unSnappedHint = QStringLiteral("Einklappen");
    TOstraDevSnapLineColors m_snapColors;
    // The widget that carries this bar's event filter, not owned; WatchParent keeps it equal to
    // the current parent.
    QWidget* m_watched = nullptr;
    // True while Place runs, so that the resize events it causes do not enter it again.
    bool m_placing = false;
};
