// Test helpers of the host tests: a UI service that records messages and lets a test drive each
// modal dialog, and small in-memory tables.
#pragma once

#include "clientdataset.h"
#include "uiservice.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class AnsweringUi : public TUiService
{
public:
    AnsweringUi() { SetUiService(this); }
    ~AnsweringUi() override { SetUiService(nullptr); }

    void showMessage(MessageKind kind, QWidget*, const QString& text) override
    {
        kinds.push_back(kind);
        messages << text;
    }
    //! Runs the test's answer on the dialog, shown but not blocking; rejects when none is set.
    int execModal(QDialog& dialog) override
    {
        ++modalCount;
        if (!answer) {
            return QDialog::Rejected;
        }
        dialog.show();
        answer(dialog);
        return dialog.result();
    }

    QStringList messages;
    std::vector<MessageKind> kinds;
    int modalCount = 0;
    std::function<void(QDialog&)> answer;
};

//! A row of the small people table: code, name, value, agreement flag.
struct PersonRow
{
    std::string code;
    std::string name;
    double value;
    std::string acordo;
};

//! Creates fields CODIGO (string 4), NOME (string 30, label "Nome"), VALOR (float, "#,##0.00"),
//! ACORDO (string 1) and fills the rows.
inline void FillPeople(platform::TClientDataSet& ds, const std::vector<PersonRow>& rows)
{
    using platform::TFieldType;
    ds.AddField("CODIGO", TFieldType::String, 4).DisplayLabel = "Código";
    ds.AddField("NOME", TFieldType::String, 30).DisplayLabel = "Nome";
    platform::TField& valor = ds.AddField("VALOR", TFieldType::Float);
    valor.DisplayFormat = "#,##0.00";
    valor.Alignment = platform::TAlignment::Right;
    ds.AddField("ACORDO", TFieldType::String, 1);
    ds.CreateDataSet();
    for (const PersonRow& r : rows) {
        ds.Append();
        ds.FieldByName("CODIGO").SetAsString(r.code);
        ds.FieldByName("NOME").SetAsString(r.name);
        ds.FieldByName("VALOR").SetAsFloat(r.value);
        ds.FieldByName("ACORDO").SetAsString(r.acordo);
        ds.Post();
    }
    ds.First();
}

inline std::vector<PersonRow> SamplePeople()
{
    return {
        {"001", "ANA", 10.5, "N"},   {"002", "BRUNO", 20.0, "S"}, {"003", "CARLA", 1234.5, "N"},
        {"004", "MARIA", 7.25, "S"}, {"005", "MARCOS", 3.0, "N"}, {"006", "PEDRO", 0.0, "N"},
    };
}
