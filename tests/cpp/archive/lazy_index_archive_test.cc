// A parsed document that was never queried has built no sorted index; storing
// it must make them, giving the same record and hash as a queried one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/doc_record.h"
#include "archive_fixture.h"

namespace sorvane::archive {
namespace {

const char kPage[] =
    "<html><body class=\"b w\"><p id=p1 class=\"z a m\" data-q=3>one</p><x-b foo=bar>two</x-b>"
    "<p id=p0 title=t>three</p></body></html>";

TEST(LazyIndexArchive, NeverQueriedDocumentStoresLikeAQueriedOne) {
  dom::DomDocument never = fixture::parse_or_die(kPage);
  ASSERT_FALSE(never.identities.index_built());
  ASSERT_FALSE(never.attrs.values.index_built());
  ASSERT_FALSE(never.attrs.entry_index_built());
  dom::DomDocument queried = fixture::parse_or_die(kPage);
  (void)queried.identities.index();
  (void)queried.attrs.values.index();
  (void)queried.attrs.entry_index();

  PreparedDocument a = prepare_document("k", std::move(never));
  PreparedDocument b = prepare_document("k", std::move(queried));
  EXPECT_EQ(a.content_hash, b.content_hash);
  std::vector<uint8_t> record_a = serialize_document(a).value();
  EXPECT_EQ(record_a, serialize_document(b).value());

  fixture::StoredBundle stored = fixture::store_pages({{"k", kPage}});
  BundleStringsView block = check_bundle_block(stored.block, 1).value();
  fixture::OpenedDocument opened = fixture::open_document(stored.records[0], block, 0);
  EXPECT_FALSE(opened.view().identities.index().empty());
  fixture::expect_same_document(opened.view(), fixture::parse_or_die(kPage));
}

}  // namespace
}  // namespace sorvane::archive
