#pragma once
// TTableAsociado: the member list. It owns the rules of a member record: the defaults of a new
// member, the check before a member is saved, the warnings on the tax identifier and the bank
// account, the length of a manual accounting sub-account and the calculated sub-account. Its
// record screen is TEditAsociado. The member picker embeds one without a record screen.

#include "Comunes/MyFrameTable.h"

#include <QStyledItemDelegate>

// Draws the cells of the named money field in red when their value passes the test.
class TMoneyColourDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TMoneyColourDelegate(const QString &field, std::function<bool(kv::Money)> red,
                         QObject *parent = nullptr);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QString m_field;
    std::function<bool(kv::Money)> m_red;
};

class TTableAsociado : public TMyFrameTable
{
    Q_OBJECT
public:
    explicit TTableAsociado(TMyFrameMgr *mgr);

    void AfterCreate() override;

    // The list without a record screen (the picker): must be called before the first activation.
    void ClearEditFrameClass() { FEditFrameClass = nullptr; }

    // Texts of the collapsed group columns.
    enum class ColGroup { Personal, Domicilio, Banco };
    static QString DBGridColGetText(ColGroup group, const kv::data::RecordView &row);

    // The table's events and field rules.
    static void TableNewRecord(kv::data::Dataset &ds);
    static void TableBeforePost(kv::data::Dataset &ds);
    static void TableAfterPost(kv::data::Dataset &ds);
    static QVariant TableCalcFields(const kv::data::RecordView &row);
    static void TableNIFValidate(kv::data::Field &field, const QVariant &value);
    static void TableSubctaValidate(kv::data::Field &field, const QVariant &value);
    // A member with money is kept; one without goes with what hangs from them.
    static void TableBeforeDelete(kv::data::Dataset &ds);
    // The member and what hangs from them go together or not at all.

    // Tab filter: "Todos", "Particulares", "Empresas".
    static bool TabAccepts(int tab, const kv::data::RecordView &row);

protected:
    bool FilterRecord(const kv::data::RecordView &row) const override;
    bool IsSearchField(const kv::data::Field &f) const override;
    std::optional<QString> TabCondition(int tab, QVariantList &params) const override;
};
