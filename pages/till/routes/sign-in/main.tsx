import { mountPage } from "../../lib/page/mountPage";
import { SignInPage } from "./SignInPage";

mountPage(<SignInPage />);
