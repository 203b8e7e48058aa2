#pragma once
// The built-in texts of the report designer, its canvas and its bands, each addressed by an
// identifier, with a facility to replace them. The designer reads a text each time it builds
// what shows it, so a replacement made before the designer is opened is what the user sees;
// the last replacement of a text wins. The built-in texts are Spanish. A text with %1 takes
// one argument.

#include <QString>

namespace kv::report
{

enum class ReportTextId {
    // The designer window.
    DesignerTitle,
    MenuFile,
    MenuEdit,
    MenuInsert,
    MenuReport,
    FieldsBox,
    FieldsTip,
    FieldsHelp,
    ZoomTip,
    ZoomLabel,
    Close,
    Modified,
    StartHint,
    ChooseFieldFirst,
    PlaceHint,

    // The file menu.
    OpenTemplateAction,
    OpenTemplate, // the file dialog's caption and the undo text
    SaveTemplateAction,
    SaveTemplate,
    TemplateFilter,
    CloseAction,

    // The edit menu.
    Undo,
    UndoTip, // %1: what would be undone
    Redo,
    RedoTip,
    Delete, // the action and the undo text
    DeleteTip,
    AlignLeft,
    AlignRight,
    AlignTop,
    AlignBottom,
    AlignCenter,
    SameWidth,
    SameHeight,
    AlignTip,

    // The insert menu: each element and its tooltip.
    ToolText, // also the text of a new text element
    ToolTextTip,
    ToolField,
    ToolFieldTip,
    ToolSum,
    ToolSumTip,
    ToolCount,
    ToolCountTip,
    ToolDate,
    ToolDateTip,
    ToolPageNumber,
    ToolPageNumberTip,
    ToolPageOfPages,
    ToolPageOfPagesTip,
    ToolLine,
    ToolLineTip,
    ToolRectangle,
    ToolRectangleTip,
    ToolPicture,
    ToolPictureTip,
    PageCountName, // the element that has no tool of its own
    PictureTitle,  // the file dialog's caption, and a picture without one on the canvas
    PictureFilter,
    PictureUnreadable,

    // The report menu.
    TitleBandAction,
    PageHeaderAction,
    PageFooterAction,
    SummaryBandAction,
    GroupByAction,
    GroupByTitle,
    GroupByLabel,
    GroupNewPageAction,
    RemoveGroupAction,
    ColumnsAction,
    Columns, // the dialog's caption and the undo text
    ColumnsLabel,
    AutoListAction,
    AutoList,

    // The properties.
    BandBox,
    HeightLabel,
    ElementBox,
    ElementBoxOf, // %1: the kind of element
    TextTip,
    Bold, // the check box and the undo text
    Italic,
    Underline,
    Left,
    Center,
    Right,
    WordWrap,
    AutoHeight,
    TextLabel,
    FieldLabel,
    FormatLabel,
    FontLabel,
    SizeLabel,
    AlignmentLabel,
    LeftLabel,
    TopLabel,
    WidthLabel,
    PenLabel,
    FormatAuto,
    FormatPlain,
    FormatMoney,
    FormatMoneyNoSymbol,
    FormatInteger,
    FormatDate,
    FormatDateTime,
    FormatTime,

    // What can be undone.
    ChangeText,
    ChangeField,
    ChangeFormat,
    ChangeFont,
    ChangeFontSize,
    ChangeAutoHeight,
    ChangeAlignment,
    ChangePosition,
    ChangePen,
    AddElement,
    AddField,
    Move,
    Resize,
    Align,
    BandHeight,
    AddBand,
    RemoveBand,
    AddGroup,
    RemoveGroup,
    GroupNewPage,
    Margins,

    // The canvas: what stands for a value in the design.
    SumOf, // %1: the field
    CountMark,
    PageNumberMark,
    PageCountMark,
    PageOfPagesMark,

    // The bands.
    TitleBand,
    PageHeaderBand,
    GroupHeaderBand, // %1: the group's field
    DetailBand,
    GroupFooterBand,
    PageFooterBand,
    SummaryBand,
    RecordCount, // written before the row count of an automatic list
};

namespace ReportTexts
{

QString text(ReportTextId id);
void setText(ReportTextId id, const QString &text);
// Restores the built-in texts.
void applyStartupTexts();

} // namespace ReportTexts

} // namespace kv::report
