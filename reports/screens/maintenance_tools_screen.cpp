/*
 * Builds a page of maintenance buttons over one state object and registers it by name. A click
 * calls the state, which reports back through its changed callback, and redraw() then throws the
 * whole body away and builds a new one from the state. Nothing shown is patched in place, so what
 * must outlive a redraw (dates, log, busy flag) is read from the state. The registration supplies
 * the hooks that need the session, and the constructor fills in those that need a widget.
 */
#include "reports/screens/maintenance_tools_screen.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "access/auth/session_view.h"
#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "core/text/translation.h"
#include "inventory/catalogue/inventory_session.h"
#include "inventory/screens/stock_count_dialogs.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"

namespace tesvar {

// Hooks are completed first, then moved into the state, then the first redraw() runs; redraw()
// reads state_, so it can't come earlier.
MaintenanceToolsScreen::MaintenanceToolsScreen(DataToolsHooks hooks, QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)) {
    setObjectName("maintenance-tools");
    layout_->setContentsMargins(16, 12, 16, 12);
    // The callbacks below can be held longer than the widget lives, so they go through a guarded
    // pointer that turns null when the screen is destroyed.
    QPointer<MaintenanceToolsScreen> self(this);
    if (!hooks.confirm)
        hooks.confirm = [self](const std::string& title, const std::string& message, const std::string& ok) {
            // A screen that is gone counts as a refusal, so the answer is false. Note the order:
            // the hook takes title before message, confirmDialog takes message before title.
            return self && confirmDialog(self, message, title, ok);
        };
    if (!hooks.toast)
        hooks.toast = [self](const std::string& text, bool error) {
            if (self) showToast(self, text, error);
        };
    if (!hooks.runInBackground)
        hooks.runInBackground = [self](std::function<void()> work, std::function<void(std::optional<std::string>)> done) {
            // Adapts work that returns nothing to a runner that wants a value. An outcome with a
            // failure reaches done as its text; one without reaches it as nullopt, so an empty
            // optional means success.
            runInBackground<NoValue>(self, [work = std::move(work)] {
                work();
                return NoValue{};
            }, [done = std::move(done)](ActionOutcome<NoValue> outcome) {
                done(outcome.failure ? std::optional<std::string>(outcome.failure->text) : std::nullopt);
            });
        };
    state_ = std::make_unique<DataToolsState>(std::move(hooks));
    state_->changed = [self] {
        if (self) self->redraw();
    };
    redraw();
}

void MaintenanceToolsScreen::redraw() {
    // There is no body on the first call. Later calls can come from a click on a button inside the
    // old body, so it is released with deleteLater(); deleting it at once would destroy the button
    // while its signal is still being delivered.
    if (body_) {
        layout_->removeWidget(body_);
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(body_);
    DataToolsState* state = state_.get();
    // Read once per build, so the progress bar and the buttons agree. A later change of the flag
    // shows at the next redraw.
    const bool busy = state->busy();

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(trq("أدوات الصيانة والمعالجة"));
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    title->setFont(big);
    titleRow->addWidget(title);
    if (busy) {
        auto* progress = new QProgressBar;
        // An equal minimum and maximum makes Qt show a moving bar with no percentage, as no
        // progress figure is read here.
        progress->setRange(0, 0);
        progress->setMaximumWidth(120);
        progress->setObjectName("tools-busy");
        titleRow->addWidget(progress);
    }
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    // Makes one tool button and adds it to the given section. The click is connected with body_ as
    // its context, so the connection goes away with the body it was built for. An empty run leaves
    // the button without an action.
    auto card = [&](QVBoxLayout* into, const char* name, const char* icon, const char* heading, const char* subtitle,
                    std::function<void()> run) {
        auto* button = new QPushButton(kitIcon(icon), trq(heading) + "\n" + trq(subtitle));
        button->setObjectName(name);
        button->setStyleSheet("text-align: right; padding: 10px;");
        button->setEnabled(!busy);
        setButtonRole(button, ButtonRole::secondary);
        if (run) connect(button, &QPushButton::clicked, body_, std::move(run));
        into->addWidget(button);
    };

    column->addWidget(kitLabel(LabelRole::heading, trq("معالجة المخزون والتكلفة")));
    auto* stock = new QVBoxLayout;
    card(stock, "rebuild-costs", "report-money", "إعادة احتساب التكلفة", "إعادة بناء الوسطي الموزون وطبقات الوارد أولاً من كل الحركات",
         [state] { state->rebuildStockCosts(); });
    card(stock, "rebuild-balances", "refresh", "إعادة بناء الأرصدة", "ضبط رصيد كل (مادة × مستودع) على مجموع حركاتها",
         [state] { state->rebuildStockBalances(); });
    // The two price cards call the same method: true converts to tax-inclusive prices, false to
    // exclusive ones.
    card(stock, "prices-inclusive", "receipt-tax", "أسعار البيع → شاملة الضريبة",
         "يضرب كل سعر بنسبة ضريبة مادته — للمنشأة التي تكتب سعر الرفّ شاملاً", [state] { state->convertSellingPrices(true); });
    card(stock, "prices-exclusive", "receipt-tax", "أسعار البيع → غير شاملة الضريبة",
         "يقسم كل سعر على نسبة ضريبة مادته — ليصير صافياً قبل الضريبة", [state] { state->convertSellingPrices(false); });
    card(stock, "post-unposted", "file-check", "ترحيل المستندات غير المرحّلة", "فواتير محفوظة سقط قيدها — تُرحَّل بلا مساس بمخزونها",
         [state] { state->postUnpostedDocuments(); });
    card(stock, "physical-count", "clipboard-list", "الجرد الفعلي", "إدخال الكميات الفعلية وتسوية الفروقات",
         [state] { state->openPhysicalCount(); });
    column->addLayout(stock);

    column->addWidget(kitLabel(LabelRole::heading, trq("معالجة القيود")));
    auto* journals = new QVBoxLayout;
    card(journals, "check-journals", "scale", "فحص توازن القيود", "كشف السندات غير المتوازنة وتحديث مجاميع الترويسات",
         [state] { state->checkJournalBalances(); });
    column->addLayout(journals);

    column->addWidget(kitLabel(LabelRole::heading, trq("الإقفال السنوي")));
    auto* dates = new QHBoxLayout;
    // Filled from the state because each redraw makes new fields; without this, typed dates would
    // vanish when a tool starts or ends.
    auto* from = new QLineEdit(qs(state->from()));
    from->setObjectName("from");
    auto* to = new QLineEdit(qs(state->to()));
    to->setObjectName("to");
    // textEdited fires for the user's typing and not for setText(). Each keystroke is passed on as
    // it stands, so the state can hold a half-typed date.
    connect(from, &QLineEdit::textEdited, body_, [state](const QString& t) { state->setFrom(t.toStdString()); });
    connect(to, &QLineEdit::textEdited, body_, [state](const QString& t) { state->setTo(t.toStdString()); });
    dates->addWidget(new QLabel(trq("من ")));
    dates->addWidget(from);
    dates->addWidget(new QLabel(trq("إلى ")));
    dates->addWidget(to);
    auto* close = new QPushButton(trq("إقفال السنة المالية"));
    close->setObjectName("close-year");
    close->setEnabled(!busy);
    setButtonRole(close, ButtonRole::primary);
    connect(close, &QPushButton::clicked, body_, [state] { state->closeFiscalYear(); });
    auto* undo = new QPushButton(trq("تراجع عن الإقفال"));
    undo->setObjectName("undo-close");
    undo->setEnabled(!busy);
    setButtonRole(undo, ButtonRole::secondary);
    connect(undo, &QPushButton::clicked, body_, [state] { state->undoYearClose(); });
    dates->addWidget(close);
    dates->addWidget(undo);
    dates->addStretch(1);
    column->addLayout(dates);
    auto* note = new QLabel(trq("الإقفال لا يُنفَّذ مرتين لنفس التاريخ، ويترك أثراً واضحاً في دفتر اليومية."));
    note->setWordWrap(true);
    column->addWidget(note);

    column->addWidget(kitLabel(LabelRole::heading, trq("سجل التشغيل")));
    if (state->log().empty()) {
        auto* empty = new QLabel(trq("لم تُشغَّل أي أداة بعد"));
        empty->setObjectName("log-empty");
        column->addWidget(empty);
    }
    // Numbers the entries in the order of the log, so the first label is named log-0.
    int row = 0;
    for (const ToolRunResult& entry : state->log()) {
        auto* line = new QHBoxLayout;
        auto* mark = new QLabel;
        mark->setPixmap(kitIcon(entry.ok ? "check" : "alert-circle", QColor(entry.ok ? "#16a34a" : "#dc2626")).pixmap(16, 16));
        // Escaping comes before the line breaks are put in; the other way round, the <br> tags
        // would be escaped too and shown as text. For example, "a<b", a newline and "c" become
        // "a&lt;b<br>c".
        auto* text = new QLabel("<b>" + trq(entry.title).toHtmlEscaped() + "</b><br>" +
                                trq(entry.message).toHtmlEscaped().replace("\n", "<br>"));
        text->setObjectName(QString("log-%1").arg(row++));
        text->setWordWrap(true);
        line->addWidget(mark, 0, Qt::AlignTop);
        line->addWidget(text, 1);
        column->addLayout(line);
    }
    column->addStretch(1);
}

// The factory and its hooks keep a reference to the session, so it must outlive the registry entry
// and the screens made from it.
void registerMaintenanceToolsScreen(ScreenRegistry& registry, CompanySession& session) {
    registry.add("MaintenanceToolsScreen", [&session](const ScreenRef&) -> QWidget* {
        // The stock count hook needs the screen as its dialog's parent, but hooks are built before
        // the screen. This shared holder is captured empty and filled once the screen exists; it
        // reads null again after the screen is destroyed.
        auto screen = std::make_shared<QPointer<QWidget>>();
        DataToolsHooks hooks;
        hooks.makeService = [&session] {
            const auto gateway = session.settingsStore().gateway();
            return std::make_unique<DataToolsService>(gateway.get(), inventoryContextFor(session));
        };
        hooks.openStockCount = [&session, screen] {
            QWidget* where = *screen;
            if (!where) return false;
            PhysicalCountDialog dialog(session.settingsStore().gateway(), inventoryContextFor(session),
                                       signedInUserId(session), themeColors(false).primary, where);
            // exec() blocks until the dialog closes. True means it was accepted; cancelling gives
            // false, as does a missing screen above.
            return dialog.exec() == QDialog::Accepted;
        };
        hooks.reloadSettings = [&session] { loadSettings(session.settingsStore()); };
        hooks.userId = [&session] { return signedInUserId(session); };
        auto* made = new MaintenanceToolsScreen(std::move(hooks));
        *screen = made;
        return made;
    });
}

}  // namespace tesvar
