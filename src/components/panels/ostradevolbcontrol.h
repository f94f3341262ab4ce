/*
 * Declares an accordion bar, its panels and the options they share. The bar holds the option
 * values and copies them into its panels during layout, so a look set on a single panel lasts
 * until the next layout. Panel and bar are friends and point at each other: the panel forwards
 * folding, ordering and margin changes, and the bar answers by updating its list and restacking.
 * Layout is put off while the bar is loading, and Loaded then runs it once.
 */
#pragma once

#include "components/imagelist.h"
#include "components/panels/ostradevdropdownpanel.h"

#include <QList>
#include <QMargins>
#include <QPointer>

class TOstraDevOLBControl;

struct TOstraDevOLBPanelOptionValues
{
    OstraDevDDPTitleStyles TitleStyle{tsFramed, tsShaded, tsEllipsis};
    // Full height of the unfolded panel, title included. ArrangePanels overwrites it when
    // AutoExpandHeight is on or when the value exceeds the room available.
    int ExpandHeight = 0;
    OstraDevDDPUserSymbol UserSymbol = usNone;
    OstraDevDDPExpandSymbol ExpandSymbol = esNone;
    bool PanelTabStop = true;
    TAlignment Alignment = taLeftJustify;
    bool AutoExpandHeight = true;
    bool AlwaysExpand = true;
    OstraDevDDPTitleGradient TitleGradient = tgBottomUp;
    // The defaulted comparison goes member by member, so a field added above is included without
    // further work.
    bool operator==(const TOstraDevOLBPanelOptionValues&) const = default;
};

// One set of options gives every panel of the bar the same look and unfolded height.
class TOstraDevOLBPanelOptions : public TOptionSet<TOstraDevOLBPanelOptionValues>
{
public:
    bool AutoExpandHeight() const { return m_v.AutoExpandHeight; }
    void SetAutoExpandHeight(bool v) { Set(m_v.AutoExpandHeight, v); }
    bool AlwaysExpand() const { return m_v.AlwaysExpand; }
    void SetAlwaysExpand(bool v) { Set(m_v.AlwaysExpand, v); }
    TAlignment Alignment() const { return m_v.Alignment; }
    void SetAlignment(TAlignment v) { Set(m_v.Alignment, v); }
    bool TabStop() const { return m_v.PanelTabStop; }
    void SetTabStop(bool v) { Set(m_v.PanelTabStop, v); }
    int ExpandHeight() const { return m_v.ExpandHeight; }
    void SetExpandHeight(int v) { Set(m_v.ExpandHeight, v); }
    OstraDevDDPTitleStyles TitleStyle() const { return m_v.TitleStyle; }
    void SetTitleStyle(OstraDevDDPTitleStyles v) { Set(m_v.TitleStyle, v); }
    OstraDevDDPTitleGradient TitleGradient() const { return m_v.TitleGradient; }
    void SetTitleGradient(OstraDevDDPTitleGradient v) { Set(m_v.TitleGradient, v); }
    OstraDevDDPUserSymbol UserSymbol() const { return m_v.UserSymbol; }
    void SetUserSymbol(OstraDevDDPUserSymbol v) { Set(m_v.UserSymbol, v); }
    OstraDevDDPExpandSymbol ExpandSymbol() const { return m_v.ExpandSymbol; }
    void SetExpandSymbol(OstraDevDDPExpandSymbol v) { Set(m_v.ExpandSymbol, v); }

private:
    // Lets the bar store a computed ExpandHeight in m_v without going through the setter.
    friend class TOstraDevOLBControl;
};

// A drop-down panel stacked in an outlook bar, which drives its folding.
class TOstraDevOlbPanel : public TOstraDevCustomDropDownPanel
{
public:
    explicit TOstraDevOlbPanel(QWidget* parent = nullptr);
    ~TOstraDevOlbPanel() override;

    TOstraDevOLBControl* OLBControl() const { return m_olbControl; }
    void SetOLBControl(TOstraDevOLBControl* value);
    int OLBIndex() const;
    // Moves the panel within the bar, with the value clamped to the valid range; without a bar it
    // does nothing.
    void SetOLBIndex(int value);
    QMargins Margins() const { return m_margins; }
    void SetMargins(const QMargins& value);
    bool AlignWithMargins() const { return m_alignWithMargins; }
    void SetAlignWithMargins(bool value);

    void Expand() override;
    void Collapse() override;

protected:
    void Loaded() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TOstraDevOLBControl;
    void MarginsChanged();

    // Not owned. It is set while the panel is in the bar's list and null otherwise, which the
    // destructors of both classes rely on.
    TOstraDevOLBControl* m_olbControl = nullptr;
    QMargins m_margins{3, 3, 3, 3};
    // Margins count in the stacking just while this is true; both values are overwritten with the
    // first panel's at each layout.
    bool m_alignWithMargins = false;
};

// An accordion of drop-down panels of which at most one is unfolded; the unfolded one
// takes the height the others leave.
class TOstraDevOLBControl : public QWidget, public TLoadable
{
public:
    explicit TOstraDevOLBControl(QWidget* parent = nullptr);
    ~TOstraDevOLBControl() override;

    int PanelIndex() const { return m_panelIndex; }
    void SetPanelIndex(int value);
    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* value);
    // Hands out the live options, whose OnChange runs UpdateLayout, so edits through this pointer
    // show at once.
    TOstraDevOLBPanelOptions* PanelOptions() { return &m_panelOptions; }
    void SetPanelOptions(const TOstraDevOLBPanelOptions& value) { m_panelOptions.Assign(value); }
    QMargins Padding() const { return m_padding; }
    void SetPadding(const QMargins& value);

    TOstraDevOlbPanel* GetPanel(int Index) const;
    TOstraDevOlbPanel* Panels(int Index) const { return GetPanel(Index); }
    int PanelCount() const { return int(m_panels.size()); }
    int MinWidth() const { return m_minWidth; }
    int MinHeight() const { return m_minHeight; }

    void ExpandPanel(TOstraDevOlbPanel* panel);
    void CollapsePanel(TOstraDevOlbPanel* panel);
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

protected:
    void Loaded() override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TOstraDevOlbPanel;

    void JoinPanel(TOstraDevOlbPanel* panel);
    void LeavePanel(TOstraDevOlbPanel* panel);
    void MovePanel(TOstraDevOlbPanel* panel, int index);
    void UpdateLayout();
    void ArrangePanels();
    void ApplyOptions(TOstraDevOlbPanel* panel);
    void StackPanels();
    void UpdateMinimumSize();

    // List order is the stacking order from the top. The list does not delete its panels; they
    // belong to the bar as Qt children.
    QList<TOstraDevOlbPanel*> m_panels;
    // Position of the unfolded panel in m_panels, or -1 for none. Code that adds, removes or moves
    // list entries has to look it up again.
    int m_panelIndex = -1;
    TOstraDevOLBPanelOptions m_panelOptions;
    QPointer<TImageList> m_images;
    TImageListLink m_imageLink;
    QMargins m_padding;
    int m_minWidth = 8;
    int m_minHeight = 8;
    // True while StackPanels runs, so that resizing a panel cannot start a second pass.
    bool m_stacking = false;
};
