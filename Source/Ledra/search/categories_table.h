#pragma once
// CATEGORIES as the categories window edits it: an item model on a connection, its
// rows in name order (CAT_NAME_IDX; names may repeat, so ties go by ID). A new row is
// written under a key drawn as it is inserted, drawn again should another client take
// it first (qor/vcl/next_key.h); the data set finds the posted row by that key
// (qor::vcl::TableModel::insertedKey). Deleting a row deletes the category with its
// definitions of every version and their values, in one transaction
// (CategoryEditor::deleteCategory). Changes wait for submitAll.

#include <memory>

class QSqlDatabase;
class QSqlTableModel;

std::unique_ptr<QSqlTableModel> makeCategoriesTable(const QSqlDatabase& connection);
