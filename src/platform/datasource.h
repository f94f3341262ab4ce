#pragma once

#include "platform/dataset.h"

#include <functional>
#include <vector>

class TDataSource;

// A data-aware control's connection to a data source. Subclasses override the hooks.
class TDataLink
{
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return m_source; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    bool Active() const;
    bool Editing() const;
    // Starts editing when the source allows it (AutoEdit); true when the dataset is editing.
    bool Edit();

protected:
    friend class TDataSource;
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* /*field*/) {}
    virtual void EditingChanged() {}
    // The control writes its pending edit into the field.
    virtual void UpdateData() {}

private:
    void notify(TDataEvent event, TField* field);
    TDataSource* m_source = nullptr;
    bool m_active = false;
    bool m_editing = false;
};

// The link of a control bound to one field: it finds the field by name and tells the control
// when to show the value, when editing starts or ends, and when to write its pending text.
class TFieldDataLink : public TDataLink
{
public:
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    // The bound field, or null while the dataset is closed or lacks it.
    TField* Field() const { return m_field; }
    // Set by the control when its text differs from the field; cleared by Reset and after writing.
    bool Modified = false;
    void Reset();

    std::function<void(TFieldDataLink&)> OnDataChange;
    std::function<void(TFieldDataLink&)> OnEditingChange;
    std::function<void(TFieldDataLink&)> OnUpdateData;
    std::function<void(TFieldDataLink&)> OnActiveChange;

    // Drops the handlers and leaves the data source; a control calls it from its destructor.
    void Detach();

protected:
    void ActiveChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;
    void UpdateData() override;

private:
    void updateField();
    QString m_fieldName;
    TField* m_field = nullptr;
};

// Connects a dataset to data links (controls, grids).
class TDataSource
{
public:
    TDataSource() = default;
    explicit TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    QString Name;
    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);
    bool AutoEdit = true;
    TDataSetState State() const;

    std::function<void(TDataSource&, TField*)> OnDataChange;
    std::function<void(TDataSource&)> OnStateChange;
    std::function<void(TDataSource&)> OnUpdateData;

    // Called by the dataset.
    void DataEvent(TDataEvent event, TField* field);
    // Called when the dataset goes away.
    void DataSetDestroyed();

private:
    friend class TDataLink;
    void addLink(TDataLink* link);
    void removeLink(TDataLink* link);

    TDataSet* m_dataSet = nullptr;
    bool m_enabled = true;
    TDataSetState m_lastState = dsInactive;
    std::vector<TDataLink*> m_links;
};
