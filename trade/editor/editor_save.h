#pragma once
// EditorSaveFlow: the save of the document editor: its checks in order, its questions, the write of the
// document with its cost-centre distribution in one transaction, the follow-ups after the commit (each told
// on its own, the document stays saved), the message and the reset for the next document. It belongs to one
// DocumentEditor and works on the editor's document, texts, session and services; it keeps only whether a
// save runs.

#include <cstdint>
#include <optional>

namespace tesvar {

class DocumentEditor;

class EditorSaveFlow {
public:
    explicit EditorSaveFlow(DocumentEditor& editor) : editor_(editor) {}
    EditorSaveFlow(const EditorSaveFlow&) = delete;
    EditorSaveFlow& operator=(const EditorSaveFlow&) = delete;

    // The id, or none when refused, declined, failed (the user has been told) or called while a save runs.
    std::optional<std::int64_t> saveDocumentFromEditor(bool asDraft);
    bool saving() const { return saving_; }

private:
    std::optional<std::int64_t> saveChecked(bool asDraft);

    DocumentEditor& editor_;
    bool saving_ = false, saveGuard_ = false;
};

}  // namespace tesvar
