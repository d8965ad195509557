#pragma once
// The option menu that owners talk to in their own values: a translator maps
// entry indexes to outside values (nearest lookup) and to integer ids; the
// arrow keys and the wheel step through the entries, Return opens the popup,
// a Control click resets the default value, and a menu that wants focus shows
// a highlight when focused instead of popping up.

#include <cstdint>
#include <map>
#include <string>

#include "toolkit/option_menu.h"

namespace VSTGUI {

// Told when a views configuration (a named set of shown views) is chosen.
class CZ01ViewsConfigurationSetChangeListener {
 public:
  virtual ~CZ01ViewsConfigurationSetChangeListener() = default;
  virtual void viewsConfigurationSet(void* source, int32_t reason, const std::string& name) = 0;
  virtual void viewsConfigurationsChanged() {}
};

// Maps entry indexes to outside values and to ids. Each table takes a pair
// only when its key is new, so the first pair recorded for a key wins.
class COptionTranslator {
 public:
  virtual ~COptionTranslator() = default;

  // The index of the recorded value nearest to value (a tie answers the
  // lower index); with no recorded values, value itself.
  virtual double valueToIndex(double value);
  // The value recorded for the index truncated toward zero, else 0.
  virtual double indexToValue(double index) const;
  virtual bool hasValueForIndex(double index) const;
  // The id of the recorded index nearest to index (a tie answers the lower
  // index's id); -1 when no id is recorded.
  virtual int32_t idForIndex(int32_t index);
  // The index recorded for id, else 0.
  virtual int32_t indexForId(uint32_t id) const;

  void addValueMapping(double value, int32_t index);
  void addMapping(int32_t index, uint32_t id);
  // Empties every table and forgets the cached lookups.
  void clear();

  const std::map<int32_t, double>& getIndexToValueTable() const { return indexToValueTable; }

 private:
  void forgetCachedLookups();

  double lastValue = -99999999.0;
  double lastIndex = 0;
  std::map<double, int32_t> valueToIndexTable;
  std::map<int32_t, double> indexToValueTable;
  int32_t lastIdKey = 2147483647;
  int32_t lastId = -1;
  std::map<int32_t, uint32_t> indexToIdTable;
  std::map<uint32_t, int32_t> idToIndexTable;
  // Whether lastValue/lastIdKey hold a lookup of the present tables.
  bool valueCached = false;
  bool idCached = false;
};

class COptionMenu2 : public COptionMenu,
                     public COptionTranslator,
                     public CCommandControl,
                     public CZ01ViewsConfigurationSetChangeListener {
 public:
  COptionMenu2(const CRect& size, CControlListener* listener = nullptr, int64_t tag = 0,
               CBitmap* background = nullptr, CBitmap* clickBackground = nullptr,
               int32_t style = 0);
  ~COptionMenu2() override = default;

  CMessageResult notify(CBaseObject* sender, const char* message) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;
  bool onWheel(const CPoint& where, const int32_t& axis, const float& distance,
               const int32_t& buttons) override;
  void looseFocus() override;
  void takeFocus() override;
  bool isTypeOf(const char* name) const override;
  // In outside values (through the translator); the control value itself
  // stays the entry index.
  void setValue(double x) override;
  double getValue() const override;

  virtual void setKeysEnabled(bool state) { keysEnabled = state; }
  virtual void setStepThroughValues(bool state) { stepThroughValues = state; }
  bool getKeysEnabled() const { return keysEnabled; }
  bool getStepThroughValues() const { return stepThroughValues; }

  // Shows the first entry whose configuration name is name.
  void viewsConfigurationSet(void* source, int32_t reason, const std::string& name) override;

 private:
  // The entry one step up (+1) or down (-1) from the current one, or -1.
  int32_t steppedIndex(int32_t direction) const;
  // Takes index and tells the listener within one edit gesture.
  void takeSteppedEntry(int32_t index);

  bool keysEnabled = true;
  bool stepThroughValues = false;
};

}  // namespace VSTGUI
