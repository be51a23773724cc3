// TDataSource: forwards a table's state and data changes to its handlers and data links.
#include "clientdataset.h"

#include <algorithm>

namespace platform {

// Joins one table to its observers. SetDataSet enters this source in the table's own list, and the
// notify methods pass each change on to the attached links and to the optional handlers. The table
// holds a raw pointer back, so both SetDataSet and the destructor take this source out of the old
// table's list. State changes reach the handler before the links; data changes reach the links
// first.
TDataSource::TDataSource(std::string name) : m_name(std::move(name)) {}

TDataSource::~TDataSource()
{
    if (m_dataSet) {
        std::erase(m_dataSet->m_dataSources, this);
    }
}

void TDataSource::SetDataSet(TClientDataSet* dataSet)
{
    if (dataSet == m_dataSet) {
        return;
    }
    if (m_dataSet) {
        std::erase(m_dataSet->m_dataSources, this);
    }
    // Set before the notifications below, so a listener that asks State() gets the new table's
    // state, or Inactive after a null.
    m_dataSet = dataSet;
    if (m_dataSet) {
        m_dataSet->m_dataSources.push_back(this);
    }
    notifyActive();
    notifyState();
}

TDataSetState TDataSource::State() const
{
    return m_dataSet ? m_dataSet->State() : TDataSetState::Inactive;
}

void TDataSource::addLink(TDataLink* link)
{
    // A link added twice is kept once and so is told once per change.
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end()) {
        m_links.push_back(link);
    }
}

void TDataSource::removeLink(TDataLink* link)
{
    std::erase(m_links, link);
}

// Each notification walks a copy of the links, so a link may detach itself while told.

void TDataSource::notifyActive()
{
    std::vector<TDataLink*> links = m_links;
    for (TDataLink* l : links) {
        l->activeChanged();
    }
}

void TDataSource::notifyState()
{
    if (OnStateChange) {
        OnStateChange(*this);
    }
    std::vector<TDataLink*> links = m_links;
    for (TDataLink* l : links) {
        l->stateChanged();
    }
}

void TDataSource::notifyDataSet()
{
    std::vector<TDataLink*> links = m_links;
    for (TDataLink* l : links) {
        l->dataSetChanged();
    }
    if (OnDataChange) {
        // The null field says that the change is not tied to one column; notifyRecord passes on
        // the field it was given.
        OnDataChange(*this, nullptr);
    }
}

void TDataSource::notifyScrolled()
{
    std::vector<TDataLink*> links = m_links;
    for (TDataLink* l : links) {
        l->dataSetScrolled();
    }
    if (OnDataChange) {
        OnDataChange(*this, nullptr);
    }
}

void TDataSource::notifyRecord(TField* field)
{
    std::vector<TDataLink*> links = m_links;
    for (TDataLink* l : links) {
        l->recordChanged(field);
    }
    if (OnDataChange) {
        OnDataChange(*this, field);
    }
}

} // namespace platform
