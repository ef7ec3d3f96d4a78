#pragma once

#include "core/EntryBuffer.h"
#include "core/EntryList.h"

#include <QAbstractListModel>

namespace tessaryn {

// The database window's entries, held as the bytes the file holds (unscrambled). An entry is
// turned into display text only when its row is shown; the bytes themselves never change.
class EntryListModel final : public QAbstractListModel, public EntryList {
    Q_OBJECT

public:
    explicit EntryListModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QModelIndex index(int row, int column,
                                    const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

    void Append(std::string_view entry) override;
    [[nodiscard]] std::size_t Count() const override { return entries_.Count(); }
    [[nodiscard]] std::string_view EntryAt(std::size_t index) const override;
    void BeginAppending() override;
    void EndAppending() override;
    void ExpectAppending(std::size_t bytes) override { entries_.ExpectAppending(bytes); }

    void Clear();

private:
    EntryBuffer entries_;
    bool appending_ = false;
};

} // namespace tessaryn
