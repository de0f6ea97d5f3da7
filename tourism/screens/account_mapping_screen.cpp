/*
 * Shows the hotel's accounts beside the ministry's chart and lets a user map them, match them all,
 * download the chart and send. AccountMappingState holds the data and does the work; the screen
 * draws it and is redrawn whole by rebuild() after a change. An action runs state work through the
 * feedback runners, and its callback updates the state, redraws and emits loaded or actionDone.
 * Mapping changes go on to refreshCoverage(), while a new chart or facility needs a full
 * loadMappingScreen(). The link card sits outside the redrawn body, so it survives each rebuild.
 */
#include "tourism/screens/account_mapping_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "access/modules/module_catalogue.h"
#include "tourism/ntmp/ntmp_triggers.h"
#include "tourism/screens/facility_card_dialog.h"
#include "tourism/screens/ntmp_send_result_dialog.h"
#include "tourism/screens/ntmp_link_card.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/tab_host.h"

namespace tesvar {

namespace {

const QColor kGrey(0x6B, 0x72, 0x7A);
const QColor kRed(0xB0, 0x3A, 0x2E);
// The note at the foot of the screen repeats this colour in decimal (46, 94, 140) for its tinted
// background, so the two should change together.
const QColor kAccent(0x2E, 0x5E, 0x8C);

// The layout direction stands for the interface language: left to right is taken as English.
bool englishInterface() { return QApplication::layoutDirection() == Qt::LeftToRight; }

QColor colourOf(MappingTone tone) {
    switch (tone) {
    case MappingTone::green: return kToastSuccessColor;
    case MappingTone::grey: return kGrey;
    case MappingTone::red: return kRed;
    // The plain tone gives an invalid colour, which is why cellLabel leaves the colour out of the
    // style for it.
    default: return {};
    }
}

// A cell of the mapping grid with already translated (or untranslatable) text in the cell's tone: its padding
// and the code tree's indent are the grid's own, so it is not one of the kit's row texts.
QLabel* cellLabel(const std::string& text, MappingTone tone = MappingTone::plain, bool bold = false, int indent = 0) {
    auto* l = new QLabel(qs(text));
    QString style = QStringLiteral("padding:0 6px;");
    if (tone != MappingTone::plain) style += QStringLiteral("color:%1;").arg(colourOf(tone).name());
    if (bold) style += QStringLiteral("font-weight:600;");
    l->setStyleSheet(style);
    if (indent > 0) l->setIndent(indent);
    return l;
}

// Account names are stored in Arabic and are translated just for display; the stored name is not
// touched.
std::string nameText(const std::string& arabic) { return englishInterface() ? translateToEnglish(arabic) : arabic; }

}  // namespace

AccountMappingScreen::AccountMappingScreen(std::shared_ptr<AccountMappingState> state, SettingsStore* store,
                                           bool moduleOn, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), store_(store), moduleOn_(moduleOn) {
    setObjectName(QStringLiteral("AccountMappingScreen"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(10);
    // Builds a first body before the load starts; loadMappingScreen() then replaces it with the
    // loading placeholder.
    rebuild();
    loadMappingScreen();
}

AccountMappingScreen::~AccountMappingScreen() = default;

void AccountMappingScreen::loadMappingScreen() {
    // Set before rebuild(), which reads the flag to choose between the placeholder and the grid.
    state_->loading = true;
    rebuild();
    // pending_ goes up when work starts and down first thing in its callback, on success and
    // failure alike. A new action must keep the pair balanced, or the count never returns to zero.
    ++pending_;
    // The work holds its own shared pointer and not the screen, so the state stays alive until the
    // work ends even if the tab is closed first.
    auto state = state_;
    runWithFeedback(
        this, [state] { return state->load(); }, {},
        std::function<void(std::optional<MappingScreenData>)>([this](std::optional<MappingScreenData> data) {
            --pending_;
            if (data) {
                // Read before the data is moved into the state on the next line.
                const int n = data->autoMatched;
                // This branch does not reset the loading flag itself; rebuild() draws the grid
                // only once it is false.
                state_->apply(std::move(*data));
                rebuild();
                if (n > 0) showToast(this, tesvar::tr("طوبق تلقائياً " + std::to_string(n) + " حساباً جديداً"));
            } else {
                // A failed load must drop the flag here, or the placeholder would stay for good.
                // The grid then shows whatever data the state already had.
                state_->loading = false;
                rebuild();
            }
            emit loaded();
        }));
}

void AccountMappingScreen::refreshCoverage(std::function<void()> then) {
    ++pending_;
    auto state = state_;
    runWithFeedback(this, [state] { return state->refreshCoverage(); }, {},
                    std::function<void(std::optional<MappingRefresh>)>([this, then](std::optional<MappingRefresh> r) {
                        --pending_;
                        // On failure the old coverage stays in the state, and the steps below
                        // still run.
                        if (r) state_->apply(std::move(*r));
                        rebuild();
                        // Runs after the redraw, so it can read the new coverage. It is called
                        // after a failed refresh as well. A modal dialog opened in it holds back
                        // actionDone until the dialog closes.
                        if (then) then();
                        emit actionDone();
                    }));
}

void AccountMappingScreen::chooseMapping(const MappingAccountRow& row) {
    // The grid gives no buttons to a user without this right; the check covers calls that come
    // another way.
    if (!state_->mayManage()) return;
    if (state_->chartEmpty()) {
        showToast(this, tesvar::tr(kChartFirst), true);
        return;
    }
    std::optional<Row> picked;
    // When the pickNumber hook is set it replaces the search dialog, so the choice can be made
    // without a window.
    if (pickNumber) {
        picked = pickNumber(row);
    } else {
        SearchPickerOptions<Row> o;
        o.title = "حساب الوزارة المقابل لـ " + row.code + " " + row.name;
        o.accent = kGrey;
        auto state = state_;
        o.load = [state](const std::string& text) { return state->pickerItems(text); };
        o.labelOf = [](const Row& r) {
            const std::string ar = r.text("name_ar");
            // Falls back to the general name where the ministry account has no Arabic one.
            return r.text("account_number") + " — " + (ar.empty() ? r.text("name") : ar);
        };
        o.subtitleOf = [](const Row& r) { return r.text("normal_balance"); };
        picked = showSearchPicker<Row>(this, std::move(o));
    }
    // A cancelled picker changes nothing, and neither a refresh nor actionDone follows.
    if (!picked) return;
    const std::string number = picked->text("account_number");
    ++pending_;
    auto state = state_;
    // The id and number are copied because the row is a reference that may be gone by the time the
    // work runs.
    const std::int64_t id = row.id;
    runActionWithToast(this, [state, id, number] { state->chooseMapping(id, number); }, {},
                       [this](bool) {
                           --pending_;
                           // Refreshes even if the save failed, so the grid again shows what is
                           // stored. actionDone comes from there and not from this callback.
                           refreshCoverage();
                       });
}

void AccountMappingScreen::removeMapping(const MappingAccountRow& row) {
    if (!state_->mayManage()) return;
    ++pending_;
    // Follows the same course as chooseMapping(): copy the id, change the mapping, then refresh
    // whatever the outcome.
    auto state = state_;
    const std::int64_t id = row.id;
    runActionWithToast(this, [state, id] { state->removeMapping(id); }, {}, [this](bool) {
        --pending_;
        refreshCoverage();
    });
}

void AccountMappingScreen::matchAllAccounts() {
    if (!state_->mayManage()) return;
    // Without a downloaded ministry chart there is nothing to match against, so the user is told
    // to fetch it first.
    if (state_->chartEmpty()) {
        showToast(this, tesvar::tr(kChartFirst), true);
        return;
    }
    // The redraw that follows turns off the download, match and send buttons and shows the
    // progress bar. The callback clears the flag before anything else can return early.
    state_->busy = true;
    rebuild();
    ++pending_;
    auto state = state_;
    runWithFeedback(
        this, [state] { return state->matchAll(); }, {},
        std::function<void(std::optional<MappingProposal>)>([this](std::optional<MappingProposal> p) {
            --pending_;
            state_->busy = false;
            rebuild();
            // No result means the work failed. The callback ends here, but actionDone is still
            // emitted so that a waiting caller is not left hanging.
            if (!p) {
                emit actionDone();
                return;
            }
            // A proposal with a message is a refusal: it is shown as an error, and no refresh or
            // result dialog follows.
            if (p->message) {
                showToast(this, tesvar::tr(*p->message), true);
                emit actionDone();
                return;
            }
            // Copied because the optional belongs to this callback, while the lambda below runs
            // later, after the refresh.
            const MappingProposal proposal = *p;
            // The refresh comes first, so the grid behind the dialog and the coverage in the toast
            // already reflect the match.
            refreshCoverage([this, proposal] {
                if (proposal.changes.empty()) {
                    showToast(this, tesvar::tr("لا تغيير — " + matchCoverageText(state_->data().coverage)));
                    return;
                }
                bool undo = false;
                // When set, this hook answers in place of the dialog; true means undo.
                if (askAfterMatch) {
                    undo = askAfterMatch(proposal);
                } else {
                    MatchAllResultDialog dialog(proposal, this);
                    dialog.exec();
                    undo = dialog.undoChosen();
                }
                // The matches were saved by the work itself, so keeping them needs no further
                // step; only an undo has work left to do.
                if (!undo) return;
                ++pending_;
                auto state = state_;
                runActionWithToast(this, [state, proposal] { state->undoMatch(proposal); }, {}, [this](bool ok) {
                    --pending_;
                    // Refreshes after a failed undo as well, but the toast saying that the mapping
                    // is back appears only when it succeeded. This second refresh emits its own
                    // actionDone, so an undone match emits the signal twice.
                    refreshCoverage([this, ok] {
                        if (ok)
                            showToast(this, tesvar::tr("أُعيدت المطابقة كما كانت — " +
                                               matchCoverageText(state_->data().coverage)));
                    });
                });
            });
        }));
}

void AccountMappingScreen::downloadChartAction() {
    if (!state_->mayManage()) return;
    // The download is refused before any work starts when no facility has been entered.
    if (state_->data().facilities.empty()) {
        showToast(this, tesvar::tr("أدخل بيانات المنشأة أولاً"), true);
        return;
    }
    state_->busy = true;
    rebuild();
    ++pending_;
    auto state = state_;
    runWithFeedback(this, [state] { return state->downloadChart(); }, {},
                    std::function<void(std::optional<NtmpCallResult>)>([this](std::optional<NtmpCallResult> r) {
                        --pending_;
                        state_->busy = false;
                        rebuild();
                        if (r) {
                            // The message comes from the call itself, and the last argument
                            // colours it as an error when the call was not ok.
                            showToast(this, tesvar::tr(r->message), !r->ok);
                            // A new chart changes the ministry names, the picker and the coverage,
                            // so everything is loaded again and not just the coverage. The load
                            // reports its own end through loaded, after the actionDone below.
                            if (r->ok) loadMappingScreen();
                        }
                        emit actionDone();
                    }));
}

void AccountMappingScreen::openFacilityCard() {
    FacilityCardDialog dialog(state_->gateway(), state_->settings(), state_->firstFacility(), state_->clientOptions(),
                              this);
    // Saving the card may change the first facility and so its branch. The full load lets
    // rebuild() pass the new branch to the link card.
    if (dialog.exec() == QDialog::Accepted) loadMappingScreen();
}

void AccountMappingScreen::sendFromMappingScreen() {
    // busy is checked here as well as on the button, so a second call cannot start another send
    // while one is running.
    if (!state_->maySend() || state_->busy) return;
    state_->busy = true;
    rebuild();
    ++pending_;
    auto state = state_;
    runWithFeedback(
        this, [state] { return state->send(); }, {},
        std::function<void(std::optional<MappingSendOutcome>)>([this](std::optional<MappingSendOutcome> o) {
            --pending_;
            state_->busy = false;
            rebuild();
            // Refusal, nothing to send and a result are tested one by one, not as alternatives. A
            // failed run has no outcome, so all three are skipped.
            if (o && o->refusal) showToast(this, tesvar::tr(*o->refusal), true);
            if (o && o->nothing) showToast(this, tesvar::tr(*o->nothing));
            if (o && o->result) {
                // The link card reads the days again.
                if (linkCard_) linkCard_->loadLinkCheck(false);
                // Outside the tab shell there is nowhere to open the upload log, so openLog is
                // left empty.
                const bool inShell = findTabHost(this) != nullptr;
                if (showSendResult) {
                    showSendResult(*o->result, o->days, inShell);
                } else {
                    // The dialog runs its own event loop, during which the screen can be
                    // destroyed. The QPointer turns null then, and the log button does nothing
                    // instead of using a dead screen.
                    QPointer<AccountMappingScreen> self(this);
                    std::function<void()> openLog;
                    if (inShell)
                        openLog = [self] {
                            if (self)
                                openScreenTab(self, kNtmpUploadTabKey, kNtmpUploadTitle,
                                              moduleColorText(AppModule::accounting), ScreenRef{kNtmpUploadScreen, {}});
                        };
                    NtmpSendResultDialog dialog(*o->result, o->days, openLog, this);
                    dialog.exec();
                }
            }
            emit actionDone();
        }));
}

QWidget* AccountMappingScreen::buildActionBar() {
    auto* bar = new ActionBar;
    const bool manage = state_->mayManage();
    const bool busy = state_->busy;
    // The buttons follow the user's rights: download, facility card, match and the daily upload
    // box need the manage right, while sending has a right of its own. Refresh, search and the
    // filters are there for everyone.
    if (manage) {
        auto* download = new ActionBarButton(kitIcon("chevron-down"), "نزّل دليل الوزارة", [this] { downloadChartAction(); },
                                             kAccent, !busy);
        download->setObjectName(QStringLiteral("downloadChart"));
        bar->addWidget(download);
        auto* card = new ActionBarButton(kitIcon("building"), "بيانات المنشأة", [this] { openFacilityCard(); });
        card->setObjectName(QStringLiteral("facilityCard"));
        bar->addWidget(card);
        auto* match = new ActionBarButton(kitIcon("arrows-diff"), "مطابقة كل الحسابات", [this] { matchAllAccounts(); },
                                          kAccent, !busy && !state_->chartEmpty());
        // The object names are fixed handles for finding the buttons, since the widgets themselves
        // are replaced at each rebuild.
        match->setObjectName(QStringLiteral("matchAll"));
        bar->addWidget(match);
    }
    if (state_->maySend()) {
        auto* send = new ActionBarButton(kitIcon("cloud-upload"), "إرسال", [this] { sendFromMappingScreen(); }, kAccent, !busy);
        send->setObjectName(QStringLiteral("send"));
        bar->addWidget(send);
    }
    auto* refresh = new ActionBarButton(kitIcon("refresh"), "تحديث", [this] { loadMappingScreen(); });
    refresh->setObjectName(QStringLiteral("refresh"));
    bar->addWidget(refresh);
    if (manage) {
        // The box starts from the state's value, not from a fresh read of the settings.
        auto* autoBox = new LabeledCheckbox(state_->autoUpload, "إرسال يومي تلقائي", [this](bool on) {
            if (!store_) return;
            auto state = state_;
            // A plain pointer that the screen does not own: the store must outlive the save.
            SettingsStore* store = store_;
            // Redraws after success and failure alike, so the tick goes back to what the state
            // holds if saving did not work.
            runActionWithToast(this, [state, store, on] { state->saveAutoUpload(*store, on); }, {},
                               [this](bool) { rebuild(); });
        });
        autoBox->setObjectName(QStringLiteral("autoUpload"));
        bar->addWidget(autoBox);
    }
    AppTextFieldOptions searchOptions;
    searchOptions.hint = "بحث في حساباتنا";
    auto* search = new AppTextField(searchOptions);
    search->setObjectName(QStringLiteral("search"));
    search->setFixedWidth(200);
    // The field is new after each rebuild, so the typed text is put back from the state.
    search->setText(qs(state_->search));
    // textEdited fires for the user's typing but not for setText(), so restoring the text above
    // cannot set off another rebuild.
    connect(search, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_->search = text.toStdString();
        // The rebuild throws away the very field that is sending this signal, so it is queued to
        // run once the signal has returned.
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    });
    bar->addWidget(search);
    auto* unmapped = new LabeledCheckbox(state_->unmappedOnly, "غير المطابقة فقط", [this](bool on) {
        // The filter lives in the state, so it survives the rebuild that replaces this box. No
        // load is needed, as visibleRows() is asked again during the redraw.
        state_->unmappedOnly = on;
        rebuild();
    });
    unmapped->setObjectName(QStringLiteral("unmappedOnly"));
    bar->addWidget(unmapped);
    auto* all = new LabeledCheckbox(state_->allChartAccounts, "كل حسابات الدليل", [this](bool on) {
        state_->allChartAccounts = on;
        rebuild();
    });
    all->setObjectName(QStringLiteral("allChartAccounts"));
    bar->addWidget(all);
    bar->addStretch();
    const MappingCell coverage = state_->coverageCell();
    auto* coverageLabel = cellLabel(tesvar::tr(coverage.text), coverage.tone, true);
    coverageLabel->setObjectName(QStringLiteral("coverage"));
    bar->addWidget(coverageLabel);
    const MappingCell remaining = state_->remainingCell();
    auto* remainingLabel = cellLabel(tesvar::tr(remaining.text), remaining.tone);
    remainingLabel->setObjectName(QStringLiteral("remaining"));
    bar->addWidget(remainingLabel);
    return bar;
}

// Makes one line of six cells per visible account. The cells, the titles and the column widths
// must keep the same count and order.
QWidget* AccountMappingScreen::buildTable() {
    const bool english = englishInterface();
    const bool manage = state_->mayManage();
    std::vector<std::vector<QWidget*>> rows;
    for (const MappingAccountRow& row : state_->visibleRows()) {
        std::vector<QWidget*> cells;
        // The indent shows the account's depth in the code tree and is applied to the code cell
        // alone.
        cells.push_back(cellLabel(row.code, MappingTone::plain, true, state_->codeIndent(row)));
        cells.push_back(cellLabel(nameText(row.name)));
        cells.push_back(cellLabel(std::to_string(row.uses), MappingTone::grey));
        const MappingCell number = state_->numberCell(row, english);
        auto* numberLabel = cellLabel(number.text, number.tone, number.bold);
        numberLabel->setObjectName(QStringLiteral("number-%1").arg(row.id));
        cells.push_back(numberLabel);
        cells.push_back(cellLabel(state_->ministryNameCell(row).text));
        auto* buttons = new QWidget;
        auto* line = new QHBoxLayout(buttons);
        line->setContentsMargins(0, 0, 0, 0);
        if (manage) {
            // Tells a number set on this account itself from one it does not hold. The first
            // offers change and remove, the second just choose.
            const bool own = state_->hasOwnNumber(row);
            auto* choose = new QPushButton(trq(own ? "تغيير" : "اختر"));
            choose->setObjectName(QStringLiteral("choose-%1").arg(row.id));
            // The row is captured by value, because the loop's row is gone long before the button
            // is clicked.
            connect(choose, &QPushButton::clicked, this, [this, row] { chooseMapping(row); });
            line->addWidget(choose);
            if (own) {
                auto* remove = new QPushButton(trq("إزالة"));
                remove->setObjectName(QStringLiteral("remove-%1").arg(row.id));
                connect(remove, &QPushButton::clicked, this, [this, row] { removeMapping(row); });
                line->addWidget(remove);
            }
        }
        // Added even when it holds no buttons, so a user without the manage right still gets six
        // cells in each line.
        cells.push_back(buttons);
        rows.push_back(std::move(cells));
    }
    auto* table = new SimpleTable({"رمز حسابنا", "اسم حسابنا", "استُعمل في", "حساب الوزارة", "اسمه لدى الوزارة", ""},
                                  std::move(rows), kAccent, {}, {110, 260, 90, 150, 260, 150});
    table->setObjectName(QStringLiteral("mappingTable"));
    return new SectionCard("مطابقة دليل الحسابات مع دليل الوزارة", table, kAccent);
}

void AccountMappingScreen::rebuild() {
    // Takes the old body out of the layout at once but deletes it later, because rebuild() is
    // often called from a button or box inside that body, which must live until its handler
    // returns.
    if (body_) {
        column_->removeWidget(body_);
        body_->deleteLater();
        body_ = nullptr;
    }
    body_ = new QWidget(this);
    auto* inner = new QVBoxLayout(body_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(10);
    column_->addWidget(body_, 1);
    // Stops before the action bar and grid are made, so nothing can be clicked while the data is
    // being replaced.
    if (state_->loading) {
        if (linkCard_) linkCard_->hide();  // while loading the screen is the placeholder alone
        auto* wait = new EmptyStateView("جارٍ التحميل…", "clock-hour-4", body_);
        wait->setObjectName(QStringLiteral("loadingView"));
        inner->addWidget(wait, 1);
        return;
    }
    // The link card keeps its own loads; it is made again only when its branch changes.
    const std::int64_t branch = state_->firstFacilityBranch();
    // Made on the first pass that is not loading. It is a child of the screen, placed above the
    // body at index 0, so replacing the body leaves it alone.
    if (!linkCard_) {
        auto state = state_;
        linkCard_ = new NtmpLinkCard(
            [state] { return initNtmpClient(state->gateway(), state->settings(), state->clientOptions()); }, branch,
            moduleOn_, {}, this);
        column_->insertWidget(0, linkCard_);
    } else if (linkCard_->state().branchId() != branch) {
        linkCard_->setBranchId(branch);
    }
    // Needed on each pass, since a loading pass before this one hid the card.
    linkCard_->show();
    inner->addWidget(buildActionBar());
    if (state_->busy) {
        auto* progress = new QProgressBar(body_);
        progress->setObjectName(QStringLiteral("progress"));
        // A range of 0 to 0 makes Qt draw a moving bar with no percentage, as the length of the
        // work is not known.
        progress->setRange(0, 0);
        progress->setFixedHeight(3);
        progress->setTextVisible(false);
        inner->addWidget(progress);
    }
    // A text here replaces the whole grid; the action bar above stays, so the user can still load,
    // download or change a filter.
    if (const auto empty = state_->emptyText()) {
        auto* view = new EmptyStateView(*empty, "inbox", body_);
        view->setObjectName(QStringLiteral("emptyView"));
        inner->addWidget(view, 1);
    } else {
        auto* scroll = new QScrollArea(body_);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(buildTable());
        inner->addWidget(scroll, 1);
    }
    // Gives the rule behind the coverage figure: one unmapped account holds back its whole day,
    // because the ministry takes or refuses a day's entries together.
    auto* note = new QLabel(trq("الوزارة تقبل قيود اليوم كاملةً أو ترفضها كاملةً، فلا يُرسل يومٌ فيه حساب بلا مطابقة. "
                                "«مطابقة كل الحسابات» تطابق الدليل كلَّه تلقائياً، وقبل كل إرسال يُطابَق ما أُضيف من حسابات. "
                                "والحساب بلا مطابقة بعينه يتبع أقرب أبٍ مطابَق، وما تختاره بيدك يبقى كما اخترته."),
                            body_);
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:%1;background:rgba(46,94,140,0.07);padding:8px;border-radius:6px;")
                            .arg(kGrey.name()));
    inner->addWidget(note);
}

// ---- match result dialog ----

MatchAllResultDialog::MatchAllResultDialog(const MappingProposal& p, QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowTitle(trq("مطابقة كل الحسابات"));
    const bool english = englishInterface();
    auto* column = new QVBoxLayout(this);
    // Full coverage means that each counted account is covered: 120 of 120 is green, 118 of 120
    // red. With nothing to cover, 0 of 0 counts as full.
    const bool full = p.coverageAfter.covered == p.coverageAfter.total;
    auto* headline = cellLabel(tesvar::tr(matchHeadline(p)), full ? MappingTone::green : MappingTone::red, true);
    headline->setObjectName(QStringLiteral("headline"));
    column->addWidget(headline);
    auto* summary = cellLabel(tesvar::tr(matchSummaryText(p)), MappingTone::grey);
    summary->setObjectName(QStringLiteral("summary"));
    summary->setWordWrap(true);
    column->addWidget(summary);
    std::vector<std::vector<QWidget*>> rows;
    for (const MappingChange& c : p.changes) {
        // An empty old number shows a dash. An empty new number is not a loss: the account follows
        // its parent, and the cell says so in grey instead of green.
        rows.push_back({cellLabel(c.code, MappingTone::plain, true), cellLabel(nameText(c.name)),
                        cellLabel(c.oldNumber.empty() ? "—" : c.oldNumber, MappingTone::grey),
                        c.newNumber.empty() ? cellLabel(tesvar::tr("يتبع أباه"), MappingTone::grey, true)
                                            : cellLabel(c.newNumber, MappingTone::green, true),
                        cellLabel(c.newName),
                        cellLabel(english ? translateToEnglish(c.reason) : c.reason, MappingTone::grey)});
    }
    // The widths add up to 880, which fits the 900 wide scroll area below without scrolling
    // sideways.
    auto* table = new SimpleTable({"رمز حسابنا", "اسم حسابنا", "كان", "صار", "اسمه لدى الوزارة", "السبب"},
                                  std::move(rows), kAccent, {}, {90, 200, 70, 90, 200, 230});
    table->setObjectName(QStringLiteral("changes"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(table);
    scroll->setFixedSize(900, 540);
    column->addWidget(scroll);
    auto* buttons = new QHBoxLayout;
    auto* undo = new QPushButton(trq("تراجع"), this);
    undo->setObjectName(QStringLiteral("undo"));
    auto* done = new QPushButton(trq("تم"), this);
    done->setObjectName(QStringLiteral("done"));
    // Enter keeps the match, so undoing takes a deliberate click.
    done->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(undo);
    buttons->addWidget(done);
    column->addLayout(buttons);
    // Both buttons accept the dialog, so the result of exec() cannot tell them apart; the caller
    // reads undoChosen() instead.
    connect(undo, &QPushButton::clicked, this, [this] {
        undo_ = true;
        accept();
    });
    connect(done, &QPushButton::clicked, this, [this] {
        undo_ = false;
        accept();
    });
}

}  // namespace tesvar
