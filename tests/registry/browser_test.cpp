// The palette's tree of module kinds.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "registry_test_support.h"

namespace korvane::regtest {
namespace {

using Source = ZimbleFactoryBrowserDataSource;

// Every entry as "level/level/label=typeId", depth first in child order.
void collect(Source& source, uint64_t id, const std::string& prefix,
             std::vector<std::string>& out) {
  std::vector<BrowserItem> items;
  // ASSERT returns from the function on failure, which gtest allows only in a void function; hence
  // the entries go to out and are not returned.
  ASSERT_TRUE(source.getChildren(id, items, nullptr));
  for (const BrowserItem& item : items) {
    std::string typeId;
    // getItemData succeeds for entries and fails for categories, so its result decides between
    // writing a line and descending a level.
    if (source.getItemData(item.id, typeId)) {
      EXPECT_FALSE(source.hasChildren(item.id));
      out.push_back(prefix + item.label + "=" + typeId);
    } else {
      collect(source, item.id, prefix + item.label + "/", out);
    }
  }
}

std::vector<std::string> tree(Source& source) {
  std::vector<std::string> out;
  // Id 0 is the root, which has no label of its own and so adds nothing to the prefix.
  collect(source, 0, "", out);
  return out;
}

uint64_t childId(Source& source, uint64_t parent, const std::string& label) {
  std::vector<BrowserItem> items;
  source.getChildren(parent, items, nullptr);
  for (const BrowserItem& item : items) {
    if (item.label == label) return item.id;
  }
  // All bits set stands for no such child; tests compare against it to show that a category or
  // entry is gone.
  return ~uint64_t{0};
}

class CountingListener : public BrowserDataSourceListener {
 public:
  void dataSourceChanged(BrowserDataSource*) override { ++changes; }
  int changes = 0;
};

class BrowserTest : public RegistryTest {};

const char* const kBound[][2] = {
    {"com.korvane.MonoMixer8", "Mono Mixer"},
    {"com.korvane.Gate", "Gate"},
    {"com.korvane.discrete.ParameterModulator", "Parameter Modulator"},
    {"com.korvane.Arpeggiator", "Arpeggiator"},
    {"com.korvane.OSCCreator_16", "OSC Creator"},
    {"com.korvane.DelayLine2", "Delay Line"},
    {"com.korvane.ParameterModulator", "Parameter Modulator"},
    {"com.korvane.Trigger", "Trigger"},
    {"com.korvane.discrete.Trigger", "Trigger"},
};

TEST_F(BrowserTest, ListsExactlyTheBoundKindsInAStableOrder) {
  std::vector<std::string> first;
  for (int round = 0; round < 2; ++round) {
    reset();
    std::vector<size_t> order(std::size(kBound));
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The second round binds the same kinds in reverse, so an order that merely followed
    // registration would differ between the rounds.
    if (round == 1) std::reverse(order.begin(), order.end());
    for (size_t i : order) ASSERT_TRUE(bindStandIn(kBound[i][0], kBound[i][1]));
    Source* source = Source::instance();
    std::vector<std::string> entries = tree(*source);
    if (round == 0) {
      first = entries;
    } else {
      EXPECT_EQ(entries, first);  // the binding order does not matter
    }
  }
  const std::vector<std::string> expected = {
      "Building Blocks/Delay Line 2=com.korvane.DelayLine2",
      "Building Blocks/Discrete/Trigger=com.korvane.discrete.Trigger",
      "Building Blocks/Gate=com.korvane.Gate",
      "Building Blocks/OSC/OSC Creator (16 channels)=com.korvane.OSCCreator_16",
      "Building Blocks/Trigger=com.korvane.Trigger",
      "MIDI/Arpeggiator =com.korvane.Arpeggiator",
      "Mixing/Mono Mixer 08=com.korvane.MonoMixer8",
      "Modulation/Discrete/Parameter Modulator (Absolute)="
      "com.korvane.discrete.ParameterModulator",
      "Modulation/Parameter Modulator (Absolute)=com.korvane.ParameterModulator",
  };
  EXPECT_EQ(first, expected);
}

TEST_F(BrowserTest, OrderIsStrictWeakAndCaseDuplicatesShowOnce) {
  // Records that defeat an order keyed on the display name for some pairs and
  // on the menu path for others.
  std::vector<ZimbleInfo> records = {
      record("t.b", "Same", "Cat\tSame"),   record("t.a", "Same", "Zed\tSame"),
      record("t.c", "Other", "Mid\tOther"), record("t.d", "Same", "Mid\tSame"),
      record("t.e", "Upper", "CAT\tUPPER"), record("t.f", "upper", "cat\tupper"),
      record("t.g", "Same", "cat\tsame"),   record("t.h", "Alpha", "Mid\tAlpha"),
      record("t.a", "Same", "Zed\tSame"),
  };
  // std::sort needs a strict weak order, and its behaviour is undefined without one. The loops
  // check all 9 * 9 * 9 = 729 triples for the four rules: nothing precedes itself, no pair
  // precedes each other, precedence is transitive, and so is equivalence.
  PaletteOrder less;
  for (const auto& a : records) {
    EXPECT_FALSE(less(a, a));
    for (const auto& b : records) {
      if (less(a, b)) {
        EXPECT_FALSE(less(b, a));
      }
      for (const auto& c : records) {
        if (less(a, b) && less(b, c)) {
          EXPECT_TRUE(less(a, c));
        }
        // Two records are equivalent when neither precedes the other. If a matches b and b matches
        // c, then a must match c, or sorting could scatter duplicates.
        const bool ab = !less(a, b) && !less(b, a), bc = !less(b, c) && !less(c, b);
        if (ab && bc) {
          EXPECT_TRUE(!less(a, c) && !less(c, a));
        }
      }
    }
  }

  Source* source = Source::instance();
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 shuffle(7);
  std::shuffle(records.begin(), records.end(), shuffle);
  // Nine records go in and six entries come out. The repeated t.a folds into one, t.g gives way to
  // t.b and t.f to t.e, whichever of them the shuffle puts first.
  source->entriesAdded(records);
  // "Cat\tSame" and "cat\tsame" are one entry; so are "CAT\tUPPER" and "cat\tupper"
  // (categories themselves are told apart byte by byte).
  EXPECT_EQ(tree(*source), (std::vector<std::string>{
                               "Cat/Same=t.b",
                               "CAT/UPPER=t.e",
                               "Mid/Alpha=t.h",
                               "Mid/Other=t.c",
                               "Mid/Same=t.d",
                               "Zed/Same=t.a",
                           }));
}

TEST_F(BrowserTest, DefaultCategoryComesFirstAndLaterRecordsAreAppended) {
  Source* source = Source::instance();
  CountingListener listener;
  source->addListener(&listener);
  source->entriesAdded({record("x.1", "One", "Tools\tOne"), record("x.2", "Two", "Tools\tTwo")});
  // This category is placed ahead of One and Two although it arrives after them; other late
  // arrivals go to the end of their level.
  source->entriesAdded({record("x.0", "Zero", "Tools\tdefault ins default outs\tZero")});
  source->entriesAdded({record("x.a", "Aaa", "Tools\tAaa")});  // appended, not sorted in
  source->entriesAdded({record("x.root", "Top", "Top")});      // no tab: under the root
  source->entriesAdded({record("x.none", "Nothing", "")});     // no level: skipped
  // Listeners are told once per entriesAdded call and not once per record: five calls carried six
  // records. The call whose only record was skipped counts as well.
  EXPECT_EQ(listener.changes, 5);
  EXPECT_EQ(tree(*source),
            (std::vector<std::string>{"Tools/default ins default outs/Zero=x.0", "Tools/One=x.1",
                                      "Tools/Two=x.2", "Tools/Aaa=x.a", "Top=x.root"}));
  // The listener lives on this stack frame while the source is a shared instance, so it must be
  // taken off before the frame ends.
  source->removeListener(&listener);
}

TEST_F(BrowserTest, DetailsItemNamesAndFilters) {
  Source* source = Source::instance();
  source->entriesAdded({record("com.korvane.Gate", "Gate", "Building Blocks\tGate"),
                        record("d.deep", "Deep One", "Building Blocks\tA\tB\tDeep One"),
                        record("m.x", "Mixer", "Mixing\tMixer")});
  const uint64_t blocks = childId(*source, 0, "Building Blocks");
  const uint64_t gate = childId(*source, blocks, "Gate");
  std::string text;
  EXPECT_TRUE(source->getItemPath(gate, text));
  // The item path is the labels from the top level down, joined without any separator.
  EXPECT_EQ(text, "Building BlocksGate");
  EXPECT_TRUE(source->getItemData(gate, text));
  EXPECT_EQ(text, "com.korvane.Gate");
  // Only entries carry a type id. A category has none, and the root has no path either.
  EXPECT_FALSE(source->getItemData(blocks, text));
  EXPECT_FALSE(source->getItemPath(0, text));
  EXPECT_FALSE(source->getItemPath(9999, text));
  EXPECT_FALSE(source->hasChildren(9999));
  std::vector<BrowserItem> items;
  EXPECT_FALSE(source->getChildren(9999, items, nullptr));
  // A failed lookup leaves the output list as empty as it was.
  EXPECT_TRUE(items.empty());
  EXPECT_TRUE(source->hasChildren(0));
  EXPECT_EQ(source->getMaxDepth(), 0);
  EXPECT_EQ(source->getId(), 7731);

  // The filter ignores letter case, so DEEP accepts Deep One. A category passes when something
  // below it is accepted, even if its own label does not match.
  BrowserDataSourceFilterItemName deep("DEEP");
  ASSERT_TRUE(source->getChildren(0, items, &deep));
  ASSERT_EQ(items.size(), 1u);  // "Mixing" holds nothing accepted
  EXPECT_EQ(items[0].label, "Building Blocks");
  items.clear();
  source->getChildren(blocks, items, &deep);
  ASSERT_EQ(items.size(), 1u);
  // Gate is filtered out, and A remains because Deep One lies two levels below it.
  EXPECT_EQ(items[0].label, "A");
  BrowserDataSourceFilterItemName none("zzz");
  items.clear();
  source->getChildren(0, items, &none);
  EXPECT_TRUE(items.empty());
}

TEST_F(BrowserTest, FollowsTheCatalogueAndNeverReusesIds) {
  ASSERT_TRUE(bindStandIn("com.korvane.Gate", "Gate"));
  Source* source = Source::instance();
  Factory* factory = Factory::instance();
  const ZimbleInfo extra = record("p.one", "One", "Plug\tVendor\tOne");
  // The record is added to the factory alone; that it then shows up in the tree proves that the
  // source follows the catalogue.
  factory->addEntry(factory->builtinFactory(), extra);
  const uint64_t plug = childId(*source, 0, "Plug");
  const uint64_t vendor = childId(*source, plug, "Vendor");
  const uint64_t first = childId(*source, vendor, "One");
  // Guards the id comparisons below, which would mean nothing if one of the three lookups had
  // failed.
  ASSERT_NE(first, ~uint64_t{0});

  // Added again while shown: a second entry with a new id.
  source->entriesAdded({extra});
  std::vector<BrowserItem> items;
  source->getChildren(vendor, items, nullptr);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_GT(items[1].id, first);

  // A record whose label is not in the tree removes nothing.
  const size_t nodes = source->nodeCount();
  // For the first record the category exists but the label does not; for the second not even the
  // category exists. Neither call may drop or create a node.
  source->entriesRemoved({record("p.two", "Two", "Plug\tVendor\tTwo")});
  source->entriesRemoved({record("p.x", "X", "Elsewhere\tX")});
  EXPECT_EQ(source->nodeCount(), nodes);

  // Called once for each of the two entries shown. A category goes when its last child does, so
  // Vendor and then Plug disappear as well.
  factory->removeEntry(extra);
  factory->removeEntry(extra);
  // Both entries gone, and the categories they left empty.
  EXPECT_EQ(childId(*source, 0, "Plug"), ~uint64_t{0});
  std::string text;
  // An id held from before the removal no longer resolves to anything.
  EXPECT_FALSE(source->getItemPath(first, text));
  EXPECT_FALSE(source->getItemData(first, text));
  EXPECT_EQ(tree(*source), std::vector<std::string>{"Building Blocks/Gate=com.korvane.Gate"});

  factory->addEntry(factory->builtinFactory(), extra);
  // items still holds the ids read before the removal, and items[1] was the newest. A recreated
  // category must get a larger id, so an old id can never come to mean a new node.
  EXPECT_GT(childId(*source, 0, "Plug"), items[1].id);  // fresh ids only

  // The destroyed source leaves the catalogue's listeners.
  Source::destroy();
  // This addition notifies whatever still listens. Had the destroyed source stayed registered, the
  // factory would call into a dead object.
  factory->addEntry(factory->builtinFactory(), record("p.three", "Three", "Plug\tThree"));
}

}  // namespace
}  // namespace korvane::regtest
