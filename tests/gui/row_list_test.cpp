// The virtual lists follow new rows the way a log view should.
#include "view_test_support.h"

#include "ui/row_views.h"

namespace {

bool ShowsLastRow(const RowListCtrl* list) {
    return list->GetTopItem() + list->GetCountPerPage() >= list->GetItemCount();
}

} // namespace

TEST_F(ViewTest, ALogListAtItsEndFollowsNewRowsOneScrolledUpStaysPut) {
    Open();
    RowListCtrl* list = m_window->GetLogView().List();
    LogRows(200);
    RunIdlePasses(2);
    ASSERT_GT(list->GetCountPerPage(), 0);
    ASSERT_LT(list->GetCountPerPage(), 200);
    EXPECT_TRUE(ShowsLastRow(list)) << "top " << list->GetTopItem();

    LogRows(100);
    RunIdlePasses(2);
    EXPECT_TRUE(ShowsLastRow(list)) << "top " << list->GetTopItem();

    // Scrolled back to older rows by the user: new rows leave the view alone.
    list->EnsureVisible(0);
    RunIdlePasses(2);
    ASSERT_EQ(list->GetTopItem(), 0);
    LogRows(100);
    RunIdlePasses(2);
    EXPECT_EQ(list->GetTopItem(), 0);
    EXPECT_EQ(list->GetItemCount(), 400);
}
