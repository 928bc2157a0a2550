// Ownership, names, notifications, assignment and collections of the component model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "platform/core/StringList.h"

using namespace vx;

namespace {

// Records every notification and its own destruction into a shared log.
class TLogged : public TComponent {
 public:
  TLogged(TComponent* owner, const char16_t* name, std::vector<std::string>* log)
      : TComponent(owner), FLog(log) {
    SetName(name);
  }
  ~TLogged() override { FLog->push_back("free " + ToUtf8(Name())); }

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (c != this)
      FLog->push_back(ToUtf8(Name()) + (op == opInsert ? " +" : " -") + ToUtf8(c->Name()));
  }

 private:
  std::vector<std::string>* FLog;
};

TEST(ComponentModel, OwnerFreesComponentsInCreationOrder) {
  std::vector<std::string> log;
  {
    TLogged owner(nullptr, u"Owner", &log);
    new TLogged(&owner, u"A", &log);
    new TLogged(&owner, u"B", &log);
    new TLogged(&owner, u"C", &log);
    log.clear();
  }
  // The owner's own destructor body runs first, then the base frees what it owns.
  EXPECT_EQ(log, (std::vector<std::string>{"free Owner", "free A", "free B", "free C"}));
}

TEST(ComponentModel, InsertionAndRemovalAreAnnouncedToOwnerAndSiblings) {
  std::vector<std::string> log;
  TLogged owner(nullptr, u"Owner", &log);
  auto* a = new TLogged(&owner, u"A", &log);
  EXPECT_EQ(log, (std::vector<std::string>{"Owner +"}));  // named after insertion
  log.clear();
  auto* b = new TLogged(&owner, u"B", &log);
  (void)b;
  log.clear();
  delete a;
  EXPECT_THAT(log, ::testing::UnorderedElementsAre("free A", "Owner -A", "B -A"));
}

TEST(ComponentModel, FreeNotificationReachesComponentsOfOtherOwners) {
  std::vector<std::string> log;
  TLogged form1(nullptr, u"Form1", &log);
  TLogged form2(nullptr, u"Form2", &log);
  auto* data = new TLogged(&form1, u"Data", &log);
  auto* report = new TLogged(&form2, u"Report", &log);
  data->FreeNotification(report);
  log.clear();
  delete data;
  EXPECT_NE(std::find(log.begin(), log.end(), "Report -Data"), log.end());
  // The link is gone both ways: freeing the report later tells nobody about Data.
  log.clear();
  delete report;
  EXPECT_EQ(std::count(log.begin(), log.end(), "Report -Data"), 0);
}

TEST(ComponentModel, NamesAreUniqueAmongOwnedComponents) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  a->SetName(u"Query1");
  auto* b = new TComponent(&owner);
  EXPECT_THROW(b->SetName(u"QUERY1"), EComponentError);
  EXPECT_THROW(b->SetName(u"1Query"), EComponentError);
  b->SetName(u"Query2");
  EXPECT_EQ(owner.FindComponent(u"query2"), b);
  EXPECT_EQ(owner.FindComponent(u"Missing"), nullptr);
  EXPECT_EQ(owner.ComponentCount(), 2);
  EXPECT_EQ(owner.Components(1), b);
  EXPECT_EQ(b->ComponentIndex(), 1);
  EXPECT_THROW(owner.Components(2), EListError);
}

TEST(ComponentModel, DesigningStateSpreadsToOwnedAndInsertedComponents) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  owner.SetDesigning(true);
  EXPECT_TRUE(a->ComponentState() & csDesigning);
  auto* b = new TComponent(&owner);
  EXPECT_TRUE(b->ComponentState() & csDesigning);
}

TEST(Persistent, DefaultAssignRaisesConversionErrorNamingBothClasses) {
  TTestFont font;
  TStringList list;
  try {
    font.Assign(&list);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign TStringList to TTestFont");
  }
  EXPECT_THROW(font.Assign(nullptr), EConvertError);
}

TEST(Persistent, AssignPublishedPropertiesCopiesValues) {
  TTestFont a, b;
  a.SetHeight(-29);
  a.SetName(u"ＭＳ 明朝");
  b.Assign(&a);
  EXPECT_EQ(b.Height(), -29);
  EXPECT_EQ(b.Name(), u"ＭＳ 明朝");
}

class CollectionTest : public ::testing::Test {
 protected:
  TCollection items{TCollection::ItemClass<TTestItem>()};
  TTestItem* Add(const char16_t* caption) {
    auto* i = static_cast<TTestItem*>(items.Add());
    i->SetCaption(caption);
    return i;
  }
};

TEST_F(CollectionTest, AddIndexDeleteAndRangeErrors) {
  Add(u"a");
  auto* b = Add(u"b");
  Add(u"c");
  EXPECT_EQ(items.Count(), 3);
  EXPECT_EQ(b->Index(), 1);
  EXPECT_EQ(b->Collection(), &items);
  EXPECT_EQ(b->GetOwner(), &items);
  items.Delete(0);
  EXPECT_EQ(b->Index(), 0);
  EXPECT_THROW(items.Items(2), EListError);
  EXPECT_THROW(items.Items(-1), EListError);
  EXPECT_THROW(items.Delete(5), EListError);
  delete b;  // an item freed on its own leaves its collection
  EXPECT_EQ(items.Count(), 1);
  EXPECT_EQ(static_cast<TTestItem*>(items.Items(0))->Caption(), u"c");
  items.Clear();
  EXPECT_EQ(items.Count(), 0);
}

TEST_F(CollectionTest, AssignClearsThenCopiesEachItem) {
  Add(u"old");
  TCollection source(TCollection::ItemClass<TTestItem>());
  static_cast<TTestItem*>(source.Add())->SetCaption(u"x");
  // Items without an Assign of their own refuse: the collection is cleared and one item added.
  EXPECT_THROW(items.Assign(&source), EConvertError);
  EXPECT_EQ(items.Count(), 1);
  EXPECT_EQ(static_cast<TTestItem*>(items.Items(0))->Caption(), u"");
}

}  // namespace

namespace {

// A component class a receiver can recognise, and a receiver that logs what it recognised.
class TSpecial : public TComponent {
 public:
  explicit TSpecial(TComponent* owner) : TComponent(owner) { SetName(u"Special"); }
  ~TSpecial() override { FAlive = false; }
  bool FAlive = true;  // still true while its removal is announced
};

class TWatcher : public TComponent {
 public:
  explicit TWatcher(TComponent* owner) : TComponent(owner) {}
  std::vector<std::string> Log;

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    auto* s = dynamic_cast<TSpecial*>(c);
    Log.push_back(std::string(op == opInsert ? "+" : "-") +
                  (s ? (s->FAlive ? "special" : "special (destroyed)") : "unknown"));
  }
};

}  // namespace

TEST(ComponentModel, NoticesShowTheWholeComponent) {
  TWatcher form(nullptr);
  // Insertion is announced after the most-derived constructor: the class and the name
  // set in it are there.
  TSpecial* s = NewComponent<TSpecial>(&form);
  EXPECT_EQ(form.Log, (std::vector<std::string>{"+special"}));
  form.Log.clear();
  // Removal is announced before any destructor runs, to the owner and to linked components.
  TWatcher other(nullptr);
  s->FreeNotification(&other);
  delete s;
  EXPECT_EQ(form.Log, (std::vector<std::string>{"-special"}));
  EXPECT_EQ(other.Log, (std::vector<std::string>{"-special"}));
  // Through a unique_ptr and a base pointer alike.
  std::unique_ptr<TComponent> u(NewComponent<TSpecial>(&form));
  form.Log.clear();
  u.reset();
  EXPECT_EQ(form.Log, (std::vector<std::string>{"-special"}));
}

TEST(ComponentModel, SubComponentsAreAnnouncedOnceTheirOwnerIsComplete) {
  // A component that makes its own part in its constructor: the form hears of the outer
  // one first, and the outer one hears of its part only after it is complete itself.
  struct TOuter : TWatcher {
    explicit TOuter(TComponent* owner) : TWatcher(owner) {
      NewComponent<TSpecial>(this);
      Ready = true;
    }
    bool Ready = false;
    bool ReadyAtInsert = false;
    void Notification(TComponent* c, TOperation op) override {
      TWatcher::Notification(c, op);
      if (op == opInsert && dynamic_cast<TSpecial*>(c)) ReadyAtInsert = Ready;
    }
  };
  TWatcher form(nullptr);
  TOuter* outer = NewComponent<TOuter>(&form);
  EXPECT_TRUE(outer->ReadyAtInsert);
  // The form is told of both (its own component, and the part through the default forwarding
  // of the outer one's notices is not the form's business), in creation order.
  ASSERT_FALSE(form.Log.empty());
  EXPECT_EQ(form.Log.front(), "+unknown");
}

TEST(ComponentModel, AFailedConstructionLeavesNoPendingNotice) {
  struct TFailing : TComponent {
    explicit TFailing(TComponent* owner) : TComponent(owner) { throw EConvertError("no"); }
  };
  TWatcher form(nullptr);
  EXPECT_THROW(NewComponent<TFailing>(&form), EConvertError);
  EXPECT_EQ(form.ComponentCount(), 0);
  // The next construction announces only itself.
  NewComponent<TSpecial>(&form);
  EXPECT_EQ(form.Log, (std::vector<std::string>{"+special"}));
}

TEST(ComponentModel, AReceiverThatRaisesOnRemovalCannotStopIt) {
  struct TRaising : TComponent {
    using TComponent::TComponent;
    void Notification(TComponent* c, TOperation op) override {
      TComponent::Notification(c, op);
      if (op == opRemove && c != this) throw EConvertError("refused");
    }
  };
  TWatcher form(nullptr);
  TRaising raising(nullptr);
  TSpecial* s = NewComponent<TSpecial>(&form);
  s->FreeNotification(&raising);
  form.Log.clear();
  delete s;  // would end the process if the error escaped
  EXPECT_EQ(form.Log, (std::vector<std::string>{"-special"}));
}
