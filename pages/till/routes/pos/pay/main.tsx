import { mountPage } from "../../../lib/page/mountPage";
import { Payment } from "./Payment";

mountPage(<Payment />);
