/*
 * Draws one drop-down per item group for choosing its printer and stores each choice as soon as it
 * is made. reload() fetches groups and printers through runWithFeedback into the state, and
 * rebuild() redraws everything from that state. A pick goes to choosePrinter(), which asks for the
 * right, saves the settings, then updates the state without a new fetch. Refused, failed and
 * successful picks all end in rebuild(), so the drop-downs show what the state holds.
 */
#include "restaurant/screens/section_printers_screen.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace tesvar {

SectionPrintersScreen::SectionPrintersScreen(SettingsStore& store, std::function<std::vector<PrinterInfo>()> listPrinters,
                                             std::function<bool()> mayEdit, QColor accent, QWidget* parent)
    : QWidget(parent), store_(store), listPrinters_(std::move(listPrinters)), mayEdit_(std::move(mayEdit)), accent_(accent) {
    // The layout has to be in place before rebuild() uses it. That first call draws the view shown
    // while the read started by reload() is running.
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(kSpaceL, kSpaceL, kSpaceL, kSpaceL);
    rebuild();
    reload();
}

void SectionPrintersScreen::reload() {
    ++running_;
    // The gateway, the settings snapshot and the listing function are taken here and captured by
    // value, so the worker works on a fixed set of inputs and does not reach into the screen's
    // members.
    auto gateway = store_.gateway();
    auto settings = store_.snapshot();
    auto list = listPrinters_;
    runWithFeedback(this, [gateway, settings, list] { return loadSectionPrinters(gateway.get(), *settings, list); }, {},
                    std::function<void(std::optional<SectionPrintersData>)>([this](std::optional<SectionPrintersData> data) {
                        --running_;
                        // Without data the previous groups and printers stay in the state, and the
                        // redraw shows them again.
                        if (data) state_.setData(std::move(*data));
                        rebuild();
                    }));
}

void SectionPrintersScreen::choosePrinter(std::int64_t groupId, const std::string& printerId) {
    // An empty mayEdit_ refuses as well. The drop-down already displays the new pick at this
    // point, so the rebuild() below is needed to put the stored printer back.
    if (!mayEdit_ || !mayEdit_()) {
        showToast(this, std::string(kNoSettingsEditRight), true);
        rebuild();
        return;
    }
    // The settings to write are worked out before the worker starts, so it needs only the store
    // and this finished batch, not the state.
    const SettingsMap values = state_.choiceSettings(groupId, printerId);
    ++running_;
    SettingsStore* store = &store_;
    runWithFeedback(this, [store, values] { saveSettings(*store, values); }, {},
                    std::function<void(bool)>([this, groupId, printerId](bool ok) {
                        --running_;
                        if (ok) {
                            // The one changed group is patched into a copy that is then set back
                            // whole. This avoids listing the printers again after each pick.
                            SectionPrintersData data = state_.data();
                            for (auto& g : data.groups)
                                if (g.id == groupId) g.storedPrinter = printerId;
                            state_.setData(std::move(data));
                        }
                        // A failure has shown its text; the drop-down goes back to what is stored.
                        rebuild();
                    }));
}

void SectionPrintersScreen::rebuild() {
    if (content_) {
        body_->removeWidget(content_);
        content_->hide();
        // Out of the tree at once: what the screen shows is only the new content.
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = new QWidget;
    auto* v = new QVBoxLayout(content_);
    v->setContentsMargins(0, 0, 0, 0);
    body_->addWidget(content_);
    if (state_.loading()) {
        auto* progress = new QProgressBar;
        progress->setRange(0, 0);
        progress->setObjectName("sectionPrintersLoading");
        v->addWidget(progress);
        v->addStretch(1);
        return;
    }
    auto* strip = new QHBoxLayout;
    auto* refresh = new QPushButton(kitIcon("refresh"), trq("تحديث الطابعات"));
    refresh->setObjectName("sectionPrintersRefresh");
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    strip->addWidget(refresh);
    strip->addStretch(1);
    auto* count = new QLabel(trq(state_.countText()));
    count->setObjectName("sectionPrintersCount");
    strip->addWidget(count);
    v->addLayout(strip);

    if (state_.data().groups.empty()) {
        auto* text = new QLabel(trq("لا توجد مجموعات أصناف"));
        text->setObjectName("sectionPrintersEmpty");
        text->setAlignment(Qt::AlignCenter);
        setTextTone(text, Tone::muted);
        v->addStretch(1);
        v->addWidget(text);
        // Twice as much stretch below as above keeps the message in the upper part of the screen.
        v->addStretch(2);
        return;
    }
    auto* card = new QGroupBox(trq("ربط الأقسام بالطابعات"));
    card->setStyleSheet(QString("QGroupBox { border: 1px solid %1; border-radius: 8px; margin-top: 14px; padding: 10px; }"
                                "QGroupBox::title { subcontrol-origin: margin; padding: 0 6px; color: %1; }")
                            .arg(cssColor(accent_)));
    auto* c = new QVBoxLayout(card);
    auto* hint = new QLabel(trq(state_.hintText()));
    hint->setObjectName("sectionPrintersHint");
    hint->setWordWrap(true);
    setTextTone(hint, Tone::muted);
    c->addWidget(hint);
    const bool english = uiLanguage() == "en";
    for (const SectionPrinterGroup& g : state_.data().groups) {
        auto* row = new QHBoxLayout;
        // Group names are user data, so they are translated only when the interface is English and
        // otherwise shown exactly as stored.
        auto* name = new QLabel(QString::fromStdString(english ? translateToEnglish(g.name) : g.name));
        row->addWidget(name, 1);
        auto* box = new QComboBox;
        box->setObjectName(QString("sectionPrinter%1").arg(g.id));
        box->setMinimumWidth(220);
        // The "no printer" entry comes first, so index 0 is also the fallback when the lookup
        // below finds nothing.
        box->addItem(trq(kNoSectionPrinter), QString());
        for (const PrinterInfo& p : state_.data().printers)
            box->addItem(QString::fromStdString(p.name), QString::fromStdString(p.id));
        // The lookup goes by printer id, not by name. An id that is not in the list gives -1, and
        // the box then shows the first entry.
        const int at = box->findData(QString::fromStdString(state_.shownPrinter(g)));
        box->setCurrentIndex(at < 0 ? 0 : at);
        // Copied out because g refers into the state's data, which setData() replaces; the handler
        // must not hold on to it.
        const std::int64_t id = g.id;
        // activated is emitted for a user's pick but not for setCurrentIndex(), so filling the
        // boxes in rebuild() does not write settings. currentIndexChanged would fire for both.
        connect(box, &QComboBox::activated, this, [this, box, id](int index) {
            choosePrinter(id, box->itemData(index).toString().toStdString());
        });
        row->addWidget(box);
        c->addLayout(row);
    }
    c->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(card);
    v->addWidget(scroll, 1);
}

}  // namespace tesvar
