#pragma once
// The report designer window "Diseñador de informes": the bands and their elements on a canvas,
// the fields of the report's data on the left, the selected element's properties on the right,
// menus to insert, align, undo, group, set columns and open or save a template file. Closing the
// window keeps the design: the caller reads report() and isModified() afterwards.

#include "platform/report/DesignerModel.h"

#include <QDialog>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSplitter;

namespace kv::report
{

class DesignerCanvas;

class ReportDesigner : public QDialog
{
    Q_OBJECT
public:
    explicit ReportDesigner(QWidget *parent = nullptr);

    void setReport(const ReportLayout &layout); // unmodified afterwards
    ReportLayout report() const { return m_model.layout(); }
    void setFields(const ReportSource &source); // only its visible fields are offered
    bool isModified() const { return m_model.isModified(); }

    // The template file actions, without their file dialogs.
    bool openFile(const QString &path, QString *error);
    bool saveFile(const QString &path, QString *error);

    // Where the designer keeps its own settings (zoom, panel sizes): the program's settings store
    // reads and writes them by name as text; none by default.
    struct SettingsAccess {
        std::function<QString(const QString &name)> read; // empty text when none is stored
        std::function<void(const QString &name, const QString &value)> write;
    };
    void setSettings(const SettingsAccess &settings);

    DesignerModel *model() { return &m_model; }
    DesignerCanvas *canvas() { return m_canvas; }
    QListWidget *fieldList() { return m_fieldList; }

protected:
    void done(int result) override;
    // Enter confirms the field it was typed in; it never closes the designer.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildMenus(QMenu *file, QMenu *edit, QMenu *insert, QMenu *report);
    QWidget *buildProperties();
    void startInsert(ElementKind kind);
    void addFieldToDetail(const QString &field);
    void refreshFields();
    void refreshProperties();
    void refreshReportActions();
    void showHint(const QString &text);
    QString currentField() const;
    BandRef currentBand() const;
    void change(const std::function<void(ReportElement &)> &fn, const QString &what);

    DesignerModel m_model;
    DesignerCanvas *m_canvas = nullptr;
    QListWidget *m_fieldList = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_modified = nullptr;
    BandRef m_band;
    bool m_updating = false;
    SettingsAccess m_settings;
    QComboBox *m_zoom = nullptr;
    QSplitter *m_splitter = nullptr;

    // Properties of the selection.
    QGroupBox *m_elementBox = nullptr;
    QLabel *m_bandName = nullptr;
    QDoubleSpinBox *m_bandHeight = nullptr;
    QLineEdit *m_text = nullptr;
    QComboBox *m_field = nullptr;
    QComboBox *m_format = nullptr;
    QFontComboBox *m_font = nullptr;
    QDoubleSpinBox *m_size = nullptr;
    QCheckBox *m_bold = nullptr;
    QCheckBox *m_italic = nullptr;
    QCheckBox *m_underline = nullptr;
    QComboBox *m_align = nullptr;
    QCheckBox *m_wrap = nullptr;
    QCheckBox *m_autoHeight = nullptr;
    QDoubleSpinBox *m_x = nullptr;
    QDoubleSpinBox *m_y = nullptr;
    QDoubleSpinBox *m_w = nullptr;
    QDoubleSpinBox *m_h = nullptr;
    QDoubleSpinBox *m_pen = nullptr;

    QAction *m_title = nullptr;
    QAction *m_summary = nullptr;
    QAction *m_pageHeader = nullptr;
    QAction *m_pageFooter = nullptr;
    QAction *m_removeGroup = nullptr;
    QAction *m_groupNewPage = nullptr;
};

} // namespace kv::report
