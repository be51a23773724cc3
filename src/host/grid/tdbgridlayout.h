// What the user made of a grid's columns (widths and order, by field name), laid over the
// screen's design after every rebuild of the columns and kept in the user's settings file under
// "grids/<screen>/<grid>", so that it outlives reloads and reopenings.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

class TDBGrid;

//! "<root>/<screen>/<grid>": where a grid's kept choices live in the user's settings file; empty
//! when the grid or its screen has no name, and nothing is kept.
QString GridSettingsGroup(const TDBGrid& grid, const QString& root);

class TDBGridLayout
{
public:
    explicit TDBGridLayout(TDBGrid& grid);

    //! Marks the grid as laid out by program while it lives: its resizes and moves are not the
    //! user's.
    class Scope
    {
    public:
        explicit Scope(TDBGridLayout& layout) : m_layout(layout), m_was(layout.m_applying)
        {
            m_layout.m_applying = true;
        }
        ~Scope() { m_layout.m_applying = m_was; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TDBGridLayout& m_layout;
        bool m_was;
    };

    //! Reads what the settings keep for the grid, once the grid knows its screen (first show);
    //! returns whether anything was read.
    bool load();
    //! Puts the columns in the user's order (the design's where the user moved none).
    void applyOrder();
    bool applying() const { return m_applying; }
    //! The user resized or moved a column: remember it and write it to the settings.
    void userResized(int logicalIndex, int width);
    void userMoved();
    //! Forgets what the user made and lays the design out again.
    void restoreDesign();

    //! The user's width of a field's column, or -1.
    int userWidth(const std::string& fieldName) const;

private:
    //! The settings group of the grid ("grids/<screen>/<grid>").
    QString settingsGroup() const;
    void save() const;
    //! The field names of the grid's columns in design order.
    std::vector<QString> designFields() const;

    TDBGrid& m_grid;
    std::map<QString, int> m_widths; //!< field name (upper case) to width
    QStringList m_order;             //!< field names in the user's visual order
    bool m_loaded = false;
    bool m_applying = false;
};
