// The parameter list of a report's query: each parameter has a name, the kind of value the query
// expects and the value the screen gave it. The report runner declares the parameters its layout
// names; the screen's parameter event fills the values; the runner binds them by kind.
#pragma once

#include "datetime.h"
#include "hostexport.h"

#include <QString>
#include <QVariant>
#include <vector>

enum class TParamKind
{
    Text,
    DateTime,
    Integer,
    Float
};

class HOST_EXPORT TParam
{
public:
    TParam(QString name, TParamKind kind) : m_name(std::move(name)), m_kind(kind) {}

    const QString& Name() const { return m_name; }
    //! The kind the query declares.
    TParamKind Kind() const { return m_kind; }
    //! The kind of the value given (it may differ from the declared kind: an integer day for a
    //! date-time); Text for a parameter that received nothing.
    TParamKind ValueKind() const { return m_valueKind; }
    bool IsNull() const { return m_value.isNull(); }
    QVariant Value() const { return m_value; }

    void SetAsString(const QString& value) { set(TParamKind::Text, value); }
    void SetAsDateTime(platform::TDateTime value) { set(TParamKind::DateTime, value); }
    void SetAsInteger(int value) { set(TParamKind::Integer, value); }
    void SetAsFloat(double value) { set(TParamKind::Float, value); }
    //! No value (SQL NULL), of the given kind.
    void Clear(TParamKind kind) { set(kind, QVariant()); }

    QString AsString() const { return m_value.toString(); }
    platform::TDateTime AsDateTime() const { return m_value.toDouble(); }

private:
    void set(TParamKind kind, QVariant value)
    {
        m_valueKind = kind;
        m_value = std::move(value);
    }

    QString m_name;
    TParamKind m_kind;
    TParamKind m_valueKind = TParamKind::Text;
    QVariant m_value;
};

class HOST_EXPORT TParams
{
public:
    //! Declares a parameter; the name is kept as given, looked up case-insensitively.
    TParam& CreateParam(const QString& name, TParamKind kind);
    //! nullptr when the list holds no parameter of that name.
    TParam* FindParam(const QString& name);
    const TParam* FindParam(const QString& name) const;
    //! Raises platform::EPlatformError naming the parameter when the list lacks it.
    TParam& ParamByName(const QString& name);

    const std::vector<TParam>& Items() const { return m_items; }

private:
    std::vector<TParam> m_items;
};

//! Whether the list holds a parameter of this name (case-insensitive).
HOST_EXPORT bool ExistParam(const TParams& params, const QString& name);

//! The kind named in a layout ("texto", "data", "inteiro", "numero"); false for another name.
HOST_EXPORT bool ParamKindFromName(const QString& name, TParamKind& kind);
HOST_EXPORT QString ParamKindName(TParamKind kind);
